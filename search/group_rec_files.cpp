#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/platform.h"
#include "search/rec_search.h"
#include "support/rec_file_name.h"
#include "support/rec_file_time.h"
#include "support/string_utils.h"

namespace {

// The records of the time groups stay in the scan's list; a group holds only
// their addresses, so that a folder of many recordings is not copied.
using TimeGroups = std::map<int64_t, RecGroupFiles>;

constexpr int64_t kMergeDistanceSeconds = 3;
constexpr size_t kMaxGroupFiles = ZAZAVO_MAX_GROUP_FILES;
// Longest duration that still counts as a real recording: 20 hours in ms.
constexpr int32_t kMaxPlayableDurationMs = 72000000;
// Files this small hold no playable recording.
constexpr uint64_t kMinPlayableFileSize = 65536;

// A path field that holds its NUL; anything else is a damaged record whose
// name must not be read past its field.
bool IsTerminated(const char (&szField)[ZAZAVO_MAX_PATH]) {
    return std::memchr(szField, '\0', sizeof(szField)) != nullptr;
}

// A key not above 0 is still the name's own time when the name states one
// (a recorder whose clock was reset names its first files 1970-01-01 00:00:00).
bool StatesTime(const char* szFileName) {
    SYSTEMTIME stTime{};
    return FindRecNameTime(szFileName, &stTime);
}

void AddToTimeGroup(TimeGroups& groupsByTime, int64_t nKey, const RecFileInfo& file) {
    groupsByTime[nKey].push_back(&file);
}

const SYSTEMTIME& StartTimeOf(const RecFileInfo& file) { return file.stStartTime; }
const SYSTEMTIME& StartTimeOf(const RecFileInfo* file) { return file->stStartTime; }

bool SameDay(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

// Files sorted by channel (equal channels in no particular order), at most
// the 16 lowest channels.
RecGroupFiles OrderGroup(RecGroupFiles&& files) {
    std::sort(files.begin(), files.end(), [](const RecFileInfo* a, const RecFileInfo* b) { return a->nChn < b->nChn; });
    if (files.size() > kMaxGroupFiles) files.resize(kMaxGroupFiles);
    files.shrink_to_fit();
    return std::move(files);
}

// The number of valid entries of a group, whatever its count field says.
size_t ValidFileCount(const RecGroupInfo& group) {
    return static_cast<size_t>(std::clamp<int32_t>(group.nFileCount, 0, static_cast<int32_t>(kMaxGroupFiles)));
}

bool IsPlayable(const RecGroupInfo& group, size_t index) {
    if (group.nDuration > 0) return group.nDuration <= kMaxPlayableDurationMs;
    if (!IsTerminated(group.szFileName[index])) return false;
    const auto attributes = platform::ReadFileAttributes(group.szFileName[index]);
    return attributes && attributes->size > kMinPlayableFileSize;
}

bool HoldsFile(const RecGroupInfo& group, const char* szFileName) {
    for (size_t i = 0; i < ValidFileCount(group); ++i) {
        if (IsTerminated(group.szFileName[i]) && CompareNoCase(group.szFileName[i], szFileName) == 0) return true;
    }
    return false;
}

bool HoldsFile(const RecGroupFiles& group, const char* szFileName) {
    return std::any_of(group.begin(), group.end(), [&](const RecFileInfo* file) {
        return IsTerminated(file->szFileName) && CompareNoCase(file->szFileName, szFileName) == 0;
    });
}

template <typename Record>
bool MergeNearTimeGroups(std::map<int64_t, std::vector<Record>>& groupsByTime) {
    bool bMerged = false;
    if (groupsByTime.empty()) return false;
    auto previous = groupsByTime.begin();
    for (auto current = std::next(previous); current != groupsByTime.end(); previous = current++) {
        std::vector<Record>& earlier = previous->second;
        std::vector<Record>& later = current->second;
        // Keys ascend, so the unsigned difference is the exact distance.
        const uint64_t distance = static_cast<uint64_t>(current->first) - static_cast<uint64_t>(previous->first);
        if (distance > kMergeDistanceSeconds || earlier.empty() || later.empty()) continue;
        if (!SameDay(StartTimeOf(earlier.front()), StartTimeOf(later.front()))) continue;
        if (earlier.size() + later.size() >= kMaxGroupFiles) continue;
        later.insert(later.end(), earlier.begin(), earlier.end());
        groupsByTime.erase(previous);
        bMerged = true;
    }
    return bMerged;
}

}  // namespace

bool MergeNearGroups(std::map<int64_t, std::vector<RecFileInfo>>& groupsByTime) {
    return MergeNearTimeGroups(groupsByTime);
}

bool MergeNearGroups(std::map<int64_t, RecGroupFiles>& groupsByTime) { return MergeNearTimeGroups(groupsByTime); }

void FillRecGroupInfo(const RecGroupFiles& group, RecGroupInfo& record) {
    std::memset(&record, 0, sizeof(record));
    if (group.empty()) return;
    record.stStartTime = group.front()->stStartTime;
    record.nFileCount = static_cast<int32_t>(std::min(group.size(), kMaxGroupFiles));
    for (size_t i = 0; i < static_cast<size_t>(record.nFileCount); ++i) {
        std::memcpy(record.szFileName[i], group[i]->szFileName, sizeof(record.szFileName[i]));
        record.nChn[i] = group[i]->nChn;
        record.nFileFlag[i] = group[i]->nFileFlag;
    }
}

bool SelectRecGroupByFile(std::vector<RecGroupFiles>& groups, const char* szFileName) {
    if (groups.empty() || szFileName == nullptr || szFileName[0] == '\0') return false;
    const auto found = std::find_if(groups.begin(), groups.end(),
                                    [&](const RecGroupFiles& group) { return HoldsFile(group, szFileName); });
    if (found == groups.end()) return false;
    RecGroupFiles selected = std::move(*found);
    groups.clear();
    groups.push_back(std::move(selected));
    return true;
}

bool CRecSearch::ListRecGroups(const std::vector<RecFileInfo>& files, std::vector<RecGroupFiles>& groups) {
    const size_t nGroupsBefore = groups.size();
    TimeGroups groupsByTime;
    for (const RecFileInfo& file : files) {
        if (!IsTerminated(file.szFileName)) continue;
        int64_t nKey = GetRecFileTimeT(file.szFileName);
        if (nKey < 1 && !StatesTime(file.szFileName)) {
            nKey = LastWriteSeconds(file.szFileName);
            if (nKey < 1) continue;
        }
        AddToTimeGroup(groupsByTime, nKey, file);
    }
    MergeNearGroups(groupsByTime);
    for (auto& entry : groupsByTime) {
        if (!entry.second.empty()) groups.push_back(OrderGroup(std::move(entry.second)));
    }
    return groups.size() > nGroupsBefore;
}

bool CRecSearch::GroupRecFiles(const std::vector<RecFileInfo>& files, std::vector<RecGroupInfo>& groups) {
    std::vector<RecGroupFiles> listed;
    if (!ListRecGroups(files, listed)) return false;
    for (const RecGroupFiles& group : listed) {
        groups.emplace_back();
        FillRecGroupInfo(group, groups.back());
    }
    return true;
}

void CRecSearch::FilterGroupFiles(const RecGroupInfo& group, RecGroupInfo& out) {
    const size_t count = ValidFileCount(group);
    out = group;  // out may be the group itself: packing only moves entries forward
    out.nFileCount = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!IsPlayable(out, i)) continue;
        const size_t target = static_cast<size_t>(out.nFileCount);
        if (target != i) {
            std::memcpy(out.szFileName[target], out.szFileName[i], sizeof(out.szFileName[target]));
            out.nChn[target] = out.nChn[i];
            out.nFileFlag[target] = out.nFileFlag[i];
        }
        ++out.nFileCount;
    }
}

bool CRecSearch::SelectGroupByFile(std::vector<RecGroupInfo>& groups, const char* szFileName) {
    if (groups.empty() || szFileName == nullptr || szFileName[0] == '\0') return false;
    const auto found = std::find_if(groups.begin(), groups.end(),
                                    [&](const RecGroupInfo& group) { return HoldsFile(group, szFileName); });
    if (found == groups.end()) return false;
    const RecGroupInfo selected = *found;
    groups.assign(1, selected);
    return true;
}
