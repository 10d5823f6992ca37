#include "log/log_pruning.h"

#include <algorithm>

#include "platform/platform.h"
#include "support/bounded_format.h"

namespace {

constexpr int64_t kBytesPerMiB = 1048576;

LogFileEntry MakeEntry(const char* szFolder, const platform::DirEntry& file) {
    LogFileEntry entry{};
    if (!FormatPath(entry.szPath, "%s%s", szFolder, file.name.c_str())) entry.szPath[0] = '\0';
    // Sizes are kept whole: a file of 2 GiB or more must not count as negative.
    entry.nSize = static_cast<int64_t>(std::min<uint64_t>(file.size, INT64_MAX));
    uint64_t nLocalTime = 0;
    // A time the MS-DOS form cannot hold (before 1980) sorts as the oldest.
    if (!platform::FileTimeToLocalFileTime(file.lastWriteFileTime, &nLocalTime) ||
        !platform::FileTimeToDosDateTime(nLocalTime, &entry.wDate, &entry.wTime)) {
        entry.wDate = 0;
        entry.wTime = 0;
    }
    return entry;
}

bool IsOlder(const LogFileEntry& a, const LogFileEntry& b) {
    if (a.wDate != b.wDate) return a.wDate < b.wDate;
    return a.wTime < b.wTime;
}

}  // namespace

void ListLogFiles(const char* szFolder, std::vector<LogFileEntry>& entries, int64_t& nTotal) {
    nTotal = 0;
    char szPattern[kLogPathSize];
    if (szFolder == nullptr || !FormatPath(szPattern, "%s*.*", szFolder)) return;
    for (const platform::DirEntry& file : platform::EnumerateOwnFolder(szPattern)) {
        if (file.isDirectory) continue;
        entries.push_back(MakeEntry(szFolder, file));
        nTotal += entries.back().nSize;
    }
    // Stable, so that files of the same two-second step keep name order.
    std::stable_sort(entries.begin(), entries.end(), IsOlder);
}

// A file that another process is writing its log to stays: deleting it would
// send that writer's further lines to a file no longer on disk.
void DeleteOldLogFiles(const char* szFolder, int nSizeLimitMiB) {
    DeleteOldLogFiles(szFolder, nSizeLimitMiB, platform::RemoveFileUnlessHeld);
}

void DeleteOldLogFiles(const char* szFolder, int nSizeLimitMiB, RemoveFileFunction removeFile) {
    const int64_t nLimit = static_cast<int64_t>(nSizeLimitMiB) * kBytesPerMiB;
    std::vector<LogFileEntry> entries;
    int64_t nRemaining = 0;
    ListLogFiles(szFolder, entries, nRemaining);
    if (nRemaining < nLimit) return;
    for (const LogFileEntry& entry : entries) {
        if (entry.szPath[0] == '\0' || !removeFile(entry.szPath)) continue;
        nRemaining -= entry.nSize;
        if (nRemaining < nLimit) return;
    }
}
