// Regular files opened for reading, and the identity of the file a path
// names (volume serial number and file index). Only disk files are opened:
// a pipe, console or device named like a recording is refused.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

namespace {

HANDLE OpenForReading(const char* path, DWORD flags) {
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, flags, nullptr);
}

std::optional<FileIdentity> IdentityOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) return std::nullopt;
    const FILETIME& written = information.ftLastWriteTime;
    return FileIdentity{
        information.dwVolumeSerialNumber,
        (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow,
        static_cast<int64_t>((static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow),
        static_cast<int64_t>((static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime)};
}

HANDLE HandleOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

// Folders are opened with backup semantics so that they have an identity too.
std::optional<FileIdentity> ReadFileIdentity(const char* path) {
    if (path == nullptr || path[0] == '\0') return std::nullopt;
    const HANDLE file = OpenForReading(path, FILE_FLAG_BACKUP_SEMANTICS);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<FileIdentity> identity = IdentityOf(file);
    CloseHandle(file);
    return identity;
}

ReadOnlyFile::~ReadOnlyFile() { Close(); }

bool ReadOnlyFile::Open(const char* path) {
    Close();
    if (path == nullptr || path[0] == '\0') return false;
    // Looked at first, so that a folder or device is not even opened ...
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    const HANDLE file = OpenForReading(path, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) return false;
    // ... and the open handle must be a disk file.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return false;
    }
    LARGE_INTEGER size;
    const std::optional<FileIdentity> identity = IdentityOf(file);
    if (!GetFileSizeEx(file, &size) || !identity) {
        CloseHandle(file);
        return false;
    }
    handle_ = reinterpret_cast<intptr_t>(file);
    sizeAtOpen_ = static_cast<int64_t>(size.QuadPart);
    identityAtOpen_ = *identity;
    return true;
}

void ReadOnlyFile::Close() {
    if (handle_ != kNoHandle) CloseHandle(HandleOf(handle_));
    handle_ = kNoHandle;
    sizeAtOpen_ = -1;
    identityAtOpen_ = FileIdentity{};
}

// A read at an offset through an OVERLAPPED record; on a synchronous handle
// it moves the file pointer, which no caller relies on between reads.
int64_t ReadOnlyFile::ReadAt(int64_t offset, void* data, size_t length) {
    if (handle_ == kNoHandle || offset < 0 || (data == nullptr && length > 0)) return -1;
    const DWORD wanted = length > 0x40000000u ? 0x40000000u : static_cast<DWORD>(length);
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD got = 0;
    if (!ReadFile(HandleOf(handle_), data, wanted, &got, &position)) {
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return static_cast<int64_t>(got);
}

}  // namespace platform
