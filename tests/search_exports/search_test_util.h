// Small recorder disks and callback collectors for the search tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/system_time.h"
#include "common/temp_dir.h"
#include "duruzuruz_ova.h"

// A size above the 65,536 bytes a recording needs to count as playable.
constexpr size_t kPlayableSize = 65537;

// "02_<chn>_<mask>_0_<stamp>00<ext>"; stamp is YYYYMMDDHHMMSS.
std::string RecName(int nChn, const std::string& stamp, const std::string& ext = ".flv", unsigned nMask = 0);

// Seconds since 1970 of a UTC calendar time.
long long UnixSeconds(int year, int month, int day, int hour, int minute, int second);

// Creates nested folders below dir so that the folder's path, with its
// trailing '/', is exactly length characters; answers that path.
std::string MakeFolderOfLength(const TempDir& dir, size_t length);

// One short recording per test program (1 s), made at test time and small
// enough (below 65,536 bytes) to count as unplayable by its size alone; ""
// when ffmpeg could not make it.
const std::string& SmallRecording();
// A copy of it at dir's relative path (parent folders made); its full path.
std::string CopyRecording(const TempDir& dir, const std::string& relative);

// A zeroed record of each kind, to be filled with what a test expects.
RecGroupInfo ZeroGroup();
void AddGroupFile(RecGroupInfo& group, const std::string& path, int nChn, uint32_t nFlag);
void AddGroupPicture(RecGroupInfo& group, const std::string& path);

// Field-by-field comparison (for readable failures), then the whole record.
void ExpectSameGroup(const RecGroupInfo& expected, const RecGroupInfo& actual);
void ExpectSameTime(const SYSTEMTIME& expected, const SYSTEMTIME& actual);

// Callbacks that copy every record they are handed into a vector<Record>
// passed as the user value.
int CollectGroup(RecGroupInfo* pInfo, void* pUser);
int CollectDay(RecDayInfo* pInfo, void* pUser);
int CollectEvent(RecEventInfo* pInfo, void* pUser);

// The first file of every reported group, in callback order.
std::vector<std::string> FirstFiles(const std::vector<RecGroupInfo>& groups);
// The valid file entries of a group.
std::vector<std::string> GroupFiles(const RecGroupInfo& group);
std::vector<std::string> GroupPictures(const RecGroupInfo& group);
