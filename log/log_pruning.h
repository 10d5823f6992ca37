// Keeps the log folder below its size limit by deleting its oldest files.
// The folder is the library's own: its path is UTF-8 (see platform.h).
#pragma once

#include <cstdint>
#include <vector>

#include "log/log_format.h"

struct LogFileEntry {
    char szPath[kLogPathSize];  // folder + name; empty when that does not fit (never deleted)
    int64_t nSize;              // bytes
    uint16_t wDate;             // local last-write time, MS-DOS date form
    uint16_t wTime;             // and MS-DOS time form (two-second steps)
};

// Every plain file of szFolder (which ends in a separator), oldest first by
// local last-write time; sub-folders are neither listed nor entered.
// nTotal is the sum of the listed sizes.
void ListLogFiles(const char* szFolder, std::vector<LogFileEntry>& entries, int64_t& nTotal);

using RemoveFileFunction = bool (*)(const char* szPath);

// Deletes files of szFolder, oldest first, until less than nSizeLimitMiB MiB
// remain; nothing when the folder is already below. A file that cannot be
// deleted, or that another process holds open for logging, keeps counting
// and the next oldest goes in its place.
void DeleteOldLogFiles(const char* szFolder, int nSizeLimitMiB);
// The same with the deletion supplied by the caller.
void DeleteOldLogFiles(const char* szFolder, int nSizeLimitMiB, RemoveFileFunction removeFile);
