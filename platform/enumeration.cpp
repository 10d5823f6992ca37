#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/file_time.h"
#include "platform/platform.h"

namespace platform {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

unsigned char UpperAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

// The order an NTFS volume lists names in: byte-wise after ASCII
// upper-casing. Names equal in that order (differing only in case) keep a
// fixed order by their plain bytes.
bool NameBefore(const DirEntry& left, const DirEntry& right) {
    const std::string& a = left.name;
    const std::string& b = right.name;
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const unsigned char x = UpperAscii(static_cast<unsigned char>(a[i]));
        const unsigned char y = UpperAscii(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

// Describes one entry of an open folder. A link to a file is that file; a
// link to a folder, or a link whose target is missing, is a plain entry of
// size 0 with the link's own time, so that no search ever walks through a
// link. False when the entry vanished.
bool DescribeEntry(int folder, const char* name, DirEntry* entry) {
    struct stat status {};
    if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(status.st_mode)) {
        struct stat target {};
        if (fstatat(folder, name, &target, 0) == 0 && !S_ISDIR(target.st_mode)) {
            status = target;
        } else {
            status.st_size = 0;
        }
        entry->isDirectory = false;
    } else {
        entry->isDirectory = S_ISDIR(status.st_mode);
    }
    entry->size = entry->isDirectory ? 0 : static_cast<uint64_t>(status.st_size);
    entry->lastWriteFileTime = FileTimeFromTimespec(status.st_mtim);
    return true;
}

std::vector<DirEntry> ListMatches(const std::string& folder, const std::string& namePattern) {
    std::vector<DirEntry> entries;
    const DirPtr dir(opendir(folder.c_str()));
    if (!dir) return entries;
    while (const dirent* item = readdir(dir.get())) {
        const char* name = item->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (!MatchWildcard(namePattern.c_str(), name)) continue;
        DirEntry entry;
        entry.name = name;
        if (DescribeEntry(dirfd(dir.get()), name, &entry)) entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), NameBefore);
    return entries;
}

}  // namespace

std::vector<DirEntry> EnumerateFolder(const char* pattern) {
    if (pattern == nullptr) return {};
    try {
        const std::string native = NativePath(pattern);
        const size_t separator = native.find_last_of('/');
        const std::string folder = separator == std::string::npos ? "./" : native.substr(0, separator + 1);
        const std::string namePattern = separator == std::string::npos ? native : native.substr(separator + 1);
        if (namePattern.empty()) return {};
        return ListMatches(folder, namePattern);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// A name is its bytes here, whoever named the folder.
std::vector<DirEntry> EnumerateOwnFolder(const char* pattern) { return EnumerateFolder(pattern); }

}  // namespace platform
