// Attributes and changes of the file system through the Windows services: a
// host's paths through the ANSI ones, the library's own (UTF-8) through the
// wide ones.
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_time.h"

namespace platform {

// A host's path goes through the ANSI service; folders report size 0, and the last write is a
// file-time count.
std::optional<FileAttributes> ReadFileAttributes(const char* path) {
    if (path == nullptr || path[0] == '\0') return std::nullopt;
    WIN32_FILE_ATTRIBUTE_DATA data;
    // nullopt for a missing path or any failure of the service.
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return std::nullopt;
    FileAttributes attributes;
    attributes.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    attributes.size = attributes.isDirectory ? 0 : SizeOf(data.nFileSizeHigh, data.nFileSizeLow);
    attributes.lastWriteFileTime = CountOf(data.ftLastWriteTime);
    return attributes;
}

// A folder counts as existing too.
bool PathExists(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// The library's UTF-8 path goes through the wide service; a path that does not convert counts as
// absent.
bool OwnPathExists(const char* path) {
    std::wstring widePath;
    if (path == nullptr || path[0] == '\0' || !WideFromUtf8(path, &widePath)) return false;
    return GetFileAttributesW(widePath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Only the last component is created, so a missing parent fails, as does an existing folder.
bool MakeDirectory(const char* path) {
    std::wstring widePath;
    if (path == nullptr || path[0] == '\0' || !WideFromUtf8(path, &widePath)) return false;
    return CreateDirectoryW(widePath.c_str(), nullptr) != 0;
}

// A host's path is deleted through the ANSI service.
bool RemoveFile(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    return DeleteFileA(path) != 0;
}

}  // namespace platform
