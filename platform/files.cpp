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

// A name is its bytes here, whoever named the file.
bool OwnPathExists(const char* path) { return PathExists(path); }

bool MakeDirectory(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    return mkdir(NativePath(path).c_str(), 0777) == 0;
}

// unlink never removes a folder; a link is removed, not the file it names.
bool RemoveFile(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    return unlink(NativePath(path).c_str()) == 0;
}

}  // namespace platform
