// Folder enumeration through FindFirstFile and FindNextFile: Windows matches
// the wildcard and gives the order of its file system. A host's folders are
// listed through the ANSI services, the library's own through the wide ones.
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <new>
#include <string>

#include "platform/platform.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_time.h"

namespace platform {
namespace {

struct FindCloser {
    HANDLE handle;
    ~FindCloser() { FindClose(handle); }
};

// A reparse point (link or junction) to a folder is reported as a plain
// entry, so that no search walks through it. The name is the caller's.
template <typename FindData>
DirEntry EntryOf(const FindData& data) {
    DirEntry entry;
    const bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entry.isDirectory = directory && !link;
    entry.size = directory ? 0 : SizeOf(data.nFileSizeHigh, data.nFileSizeLow);
    entry.lastWriteFileTime = CountOf(data.ftLastWriteTime);
    return entry;
}

DirEntry AnsiEntryOf(const WIN32_FIND_DATAA& data) {
    DirEntry entry = EntryOf(data);
    entry.name = data.cFileName;
    // '?' is no character of a Windows file name: FindFirstFileA writes it
    // for each one that the ANSI code page cannot hold.
    entry.nameLost = std::strchr(data.cFileName, '?') != nullptr;
    return entry;
}

// UTF-8 holds every name; one that does not convert (a lone surrogate) is lost.
DirEntry WideEntryOf(const WIN32_FIND_DATAW& data) {
    DirEntry entry = EntryOf(data);
    entry.name = Utf8FromWide(data.cFileName);
    entry.nameLost = entry.name.empty();
    return entry;
}

bool IsDotEntry(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }
bool IsDotEntry(const wchar_t* name) { return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0; }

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
            if (!IsDotEntry(data.cFileName)) entries.push_back(AnsiEntryOf(data));
        } while (FindNextFileA(find, &data));
        return entries;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::vector<DirEntry> EnumerateOwnFolder(const char* pattern) {
    std::wstring widePattern;
    if (pattern == nullptr || pattern[0] == '\0' || !WideFromUtf8(pattern, &widePattern)) return {};
    try {
        std::vector<DirEntry> entries;
        WIN32_FIND_DATAW data;
        const HANDLE find = FindFirstFileW(widePattern.c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) return entries;
        const FindCloser closer{find};
        do {
            if (!IsDotEntry(data.cFileName)) entries.push_back(WideEntryOf(data));
        } while (FindNextFileW(find, &data));
        return entries;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace platform
