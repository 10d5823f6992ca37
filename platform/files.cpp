#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_time.h"
#include "platform/platform.h"

namespace platform {

// Links are followed: the attributes are those of the file a link names.
std::optional<FileAttributes> ReadFileAttributes(const char* path) {
    if (path == nullptr) return std::nullopt;
    struct stat status {};
    if (stat(NativePath(path).c_str(), &status) != 0) return std::nullopt;
    FileAttributes attributes;
    attributes.isDirectory = S_ISDIR(status.st_mode);
    attributes.size = attributes.isDirectory ? 0 : static_cast<uint64_t>(status.st_size);
    attributes.lastWriteFileTime = FileTimeFromTimespec(status.st_mtim);
    return attributes;
}

bool PathExists(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    struct stat status {};
    return stat(NativePath(path).c_str(), &status) == 0;
}

bool MakeDirectory(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    return mkdir(NativePath(path).c_str(), 0777) == 0;
}

// unlink never removes a folder; a link is removed, not the file it names.
bool RemoveFile(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    return unlink(NativePath(path).c_str()) == 0;
}

AppendFile::~AppendFile() { Close(); }

bool AppendFile::Open(const char* path) {
    Close();
    if (path == nullptr || path[0] == '\0') return false;
    fd_ = open(NativePath(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    return fd_ >= 0;
}

void AppendFile::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

uint64_t AppendFile::Size() const {
    struct stat status {};
    if (fd_ < 0 || fstat(fd_, &status) != 0) return 0;
    return static_cast<uint64_t>(status.st_size);
}

bool AppendFile::Append(const char* data, size_t length) {
    if (fd_ < 0 || (data == nullptr && length > 0)) return false;
    if (lseek(fd_, 0, SEEK_END) < 0) return false;
    while (length > 0) {
        const ssize_t written = write(fd_, data, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace platform
