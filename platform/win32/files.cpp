// Attributes and changes of the file system through the Windows services;
// the appended-to file goes through the C run-time's descriptors.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/win32_time.h"

namespace platform {

std::optional<FileAttributes> ReadFileAttributes(const char* path) {
    if (path == nullptr || path[0] == '\0') return std::nullopt;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return std::nullopt;
    FileAttributes attributes;
    attributes.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    attributes.size = attributes.isDirectory ? 0 : SizeOf(data.nFileSizeHigh, data.nFileSizeLow);
    attributes.lastWriteFileTime = CountOf(data.ftLastWriteTime);
    return attributes;
}

bool PathExists(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool MakeDirectory(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    return CreateDirectoryA(path, nullptr) != 0;
}

bool RemoveFile(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    return DeleteFileA(path) != 0;
}

AppendFile::~AppendFile() { Close(); }

bool AppendFile::Open(const char* path) {
    Close();
    if (path == nullptr || path[0] == '\0') return false;
    fd_ = _open(path, _O_RDWR | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    return fd_ >= 0;
}

void AppendFile::Close() {
    if (fd_ >= 0) _close(fd_);
    fd_ = -1;
}

uint64_t AppendFile::Size() const {
    if (fd_ < 0) return 0;
    const __int64 size = _filelengthi64(fd_);
    return size < 0 ? 0 : static_cast<uint64_t>(size);
}

bool AppendFile::Append(const char* data, size_t length) {
    if (fd_ < 0 || (data == nullptr && length > 0)) return false;
    if (_lseeki64(fd_, 0, SEEK_END) < 0) return false;
    while (length > 0) {
        const unsigned int chunk = length > 0x40000000u ? 0x40000000u : static_cast<unsigned int>(length);
        const int written = _write(fd_, data, chunk);
        if (written <= 0) return false;
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace platform
