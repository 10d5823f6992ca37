// Folder enumeration through FindFirstFileA/FindNextFileA: Windows matches
// the wildcard and gives the order of its file system.
#include <windows.h>

#include <cstring>
#include <new>

#include "platform/platform.h"
#include "platform/win32/win32_time.h"

namespace platform {
namespace {

struct FindCloser {
    HANDLE handle;
    ~FindCloser() { FindClose(handle); }
};

// A reparse point (link or junction) to a folder is reported as a plain
// entry, so that no search walks through it.
DirEntry EntryOf(const WIN32_FIND_DATAA& data) {
    DirEntry entry;
    entry.name = data.cFileName;
    const bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entry.isDirectory = directory && !link;
    entry.size = directory ? 0 : SizeOf(data.nFileSizeHigh, data.nFileSizeLow);
    entry.lastWriteFileTime = CountOf(data.ftLastWriteTime);
    // '?' is no character of a Windows file name: FindFirstFileA writes it
    // for each one that the ANSI code page cannot hold.
    entry.nameLost = std::strchr(data.cFileName, '?') != nullptr;
    return entry;
}

bool IsDotEntry(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

}  // namespace

std::vector<DirEntry> EnumerateFolder(const char* pattern) {
    if (pattern == nullptr || pattern[0] == '\0') return {};
    try {
        std::vector<DirEntry> entries;
        WIN32_FIND_DATAA data;
        const HANDLE find = FindFirstFileA(pattern, &data);
        if (find == INVALID_HANDLE_VALUE) return entries;
        const FindCloser closer{find};
        do {
            if (!IsDotEntry(data.cFileName)) entries.push_back(EntryOf(data));
        } while (FindNextFileA(find, &data));
        return entries;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace platform
