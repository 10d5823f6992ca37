// Log files that several processes append to and prune. A writer opens its
// file for appending only (FILE_APPEND_DATA: Windows places every write at
// the end in the same step) and shares reading and writing but not deletion,
// so DeleteFileW of any process fails while the file is open for logging.
// Their paths are UTF-8 and reach the wide services.
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/wide_text.h"

namespace platform {

namespace {

HANDLE HandleOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

AppendFile::~AppendFile() { Close(); }

bool AppendFile::Open(const char* path) {
    Close();
    std::wstring widePath;
    if (path == nullptr || path[0] == '\0' || !WideFromUtf8(path, &widePath)) return false;
    const HANDLE file =
        CreateFileW(widePath.c_str(), GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    handle_ = reinterpret_cast<intptr_t>(file);
    return true;
}

void AppendFile::Close() {
    if (handle_ != kNoHandle) CloseHandle(HandleOf(handle_));
    handle_ = kNoHandle;
}

uint64_t AppendFile::Size() const {
    LARGE_INTEGER size;
    if (handle_ == kNoHandle || !GetFileSizeEx(HandleOf(handle_), &size) || size.QuadPart < 0) return 0;
    return static_cast<uint64_t>(size.QuadPart);
}

// One write, never split: a line of another writer cannot land inside it.
bool AppendFile::Append(const char* data, size_t length) {
    if (handle_ == kNoHandle || (data == nullptr && length > 0) || length > MAXDWORD) return false;
    DWORD written = 0;
    if (!WriteFile(HandleOf(handle_), data, static_cast<DWORD>(length), &written, nullptr)) return false;
    return written == length;
}

// The share mode of AppendFile::Open does the work: a file open for logging
// refuses deletion with a sharing violation.
bool RemoveFileUnlessHeld(const char* path) {
    std::wstring widePath;
    if (path == nullptr || path[0] == '\0' || !WideFromUtf8(path, &widePath)) return false;
    return DeleteFileW(widePath.c_str()) != 0;
}

}  // namespace platform
