/*
 * Plans a clip as one chain of recordings for each channel, starting at the recording that holds
 * range.from. SearchFile lists the folder's recording groups through GroupCallback, which are then
 * sorted by start. ReadRecordingTimes opens each candidate file for its own start and end. For a
 * folder, the group holding the start gives one file per channel, each extended by ChainFrom with
 * later files of that channel; for a file only its own channel is chained. An open end, a range.to
 * of 0, is set from the recordings found.
 */
#include "zazavo/clip_plan.h"

#include <algorithm>
#include <map>

#include "zazavo/output.h"

namespace {

struct FoundGroup {
    uint64_t start = 0;
    std::vector<ClipRecording> files;
};

std::string FieldText(const char (&field)[ZAZAVO_MAX_PATH]) {
    // Stops at the field's size, so a name with no terminator is cut rather than read past.
    size_t length = 0;
    while (length < ZAZAVO_MAX_PATH && field[length] != '\0') ++length;
    return std::string(field, length);
}

int GroupCallback(RecGroupInfo* record, void* user) {
    FoundGroup group;
    // A group whose start time does not parse is left out.
    if (!ParseCalendarTime(FormatSystemTime(record->stStartTime), &group.start)) return 0;
    // Clamped to the arrays' size; a negative count gives no files.
    const int count = std::clamp(static_cast<int>(record->nFileCount), 0, ZAZAVO_MAX_GROUP_FILES);
    for (int i = 0; i < count; ++i) group.files.push_back({FieldText(record->szFileName[i]), record->nChn[i]});
    static_cast<std::vector<FoundGroup>*>(user)->push_back(std::move(group));
    return 0;
}

std::vector<FoundGroup> SearchGroups(const ZazavoApi& api, const std::string& folder) {
    std::vector<FoundGroup> groups;
    api.SearchFile(folder.c_str(), &groups, GroupCallback);
    // Stable, so groups with equal starts keep the order the search gave.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const FoundGroup& a, const FoundGroup& b) { return a.start < b.start; });
    return groups;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    // "rec/a.flv" gives "rec/"; a bare name gives "./".
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// The recording and those of its channel in later groups that start
// before range.to, while each follows the one before it.
bool ChainFrom(const ZazavoApi& api, const ClipRecording& first, const std::vector<FoundGroup>& groups,
               const ClipRange& range, std::vector<ClipRecording>* chain, std::string* error) {
    chain->push_back(first);
    for (const FoundGroup& group : groups) {
        // Groups are in start order, so the chain grows forward in time.
        if (group.start <= first.start || group.start >= range.to) continue;
        for (const ClipRecording& file : group.files) {
            // The starting file itself, and files of other channels, are skipped.
            if (file.channel != first.channel || file.path == first.path) continue;
            ClipRecording next = file;
            if (!ReadRecordingTimes(api, &next)) {
                *error = "cannot open " + next.path + ", which the clip would take";
                return false;
            }
            // A file starting at or after the end, or before the last one chained, is left out; a
            // later one may still join.
            if (next.start >= range.to || next.start < chain->back().start) continue;
            chain->push_back(next);
        }
    }
    return true;
}

// The files of the group that holds range.from, their times read.
bool HoldingGroup(const ZazavoApi& api, const std::vector<FoundGroup>& groups, const ClipRange& range,
                  std::vector<ClipRecording>* files, std::string* error) {
    for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
        // Groups run from the latest start backwards: with from at 100 s and groups at 90, 100.5
        // and 120 s, 120 is skipped, 100.5 is tried, then 90.
        if (group->start > range.from + 1000000) continue;  // a file of a group may start a second late
        for (ClipRecording file : group->files) {
            if (!ReadRecordingTimes(api, &file)) {
                *error = "cannot open " + file.path + " of the group that holds the start";
                return false;
            }
            files->push_back(file);
        }
        const bool holds = std::any_of(files->begin(), files->end(), [&](const ClipRecording& file) {
            // Half-open: a file ending exactly at from does not hold it.
            return file.start <= range.from && range.from < file.end;
        });
        if (holds) return true;
        files->clear();
        // Once a group that starts at or before from fails, no earlier group is tried.
        if (group->start <= range.from) break;
    }
    *error = "no recording of the folder holds " + FormatFrameTime(range.from);
    return false;
}

bool PlanFolder(const ZazavoApi& api, const std::string& folder, ClipRange* range, ClipPlan* plan, std::string* error) {
    const std::vector<FoundGroup> groups = SearchGroups(api, folder);
    std::vector<ClipRecording> files;
    if (!HoldingGroup(api, groups, *range, &files, error)) return false;
    // Stable, so of two files of one channel the first listed in the group stays first, and the
    // loop below keeps it.
    std::stable_sort(files.begin(), files.end(),
                     [](const ClipRecording& a, const ClipRecording& b) { return a.channel < b.channel; });
    if (range->to == 0) {
        // The clip then runs to the latest end among the holding group's files.
        for (const ClipRecording& file : files) range->to = std::max(range->to, file.end);
    }
    for (const ClipRecording& file : files) {
        if (!plan->empty() && plan->back().front().channel == file.channel) continue;  // one chain a channel
        plan->emplace_back();
        if (!ChainFrom(api, file, groups, *range, &plan->back(), error)) return false;
    }
    return true;
}

bool PlanFile(const ZazavoApi& api, const std::string& path, ClipRange* range, ClipPlan* plan, std::string* error) {
    ClipRecording recording{path, 0};
    if (!ReadRecordingTimes(api, &recording)) {
        *error = "cannot open " + path + " as a recording";
        return false;
    }
    // from must lie within the recording's half-open span.
    if (range->from < recording.start || range->from >= recording.end) {
        *error = FormatFrameTime(range->from) + " is outside the recording, which runs from " +
                 FormatFrameTime(recording.start) + " to " + FormatFrameTime(recording.end);
        return false;
    }
    if (range->to == 0) range->to = recording.end;
    const std::vector<FoundGroup> groups = SearchGroups(api, FolderOf(path));
    for (const FoundGroup& group : groups) {
        for (const ClipRecording& file : group.files) {
            // Only a listed path spelled exactly as given replaces the channel read from the file.
            if (file.path == path) recording.channel = file.channel;
        }
    }
    plan->emplace_back();
    return ChainFrom(api, recording, groups, *range, &plan->back(), error);
}

}  // namespace

bool ReadRecordingTimes(const ZazavoApi& api, ClipRecording* recording) {
    ZAZAVO_HANDLE handle = nullptr;
    if (api.FEOpenFile(recording->path.c_str(), recording->channel, 0, 0, 0, &handle) != 0 || handle == nullptr) {
        return false;
    }
    OpenFileInfo info{};
    const bool read = api.FEGetFileInfo(handle, &info) == 0;
    api.FECloseFile(handle);
    if (!read) return false;
    // The record is packed: its fields are copied before std::max binds
    // references to them.
    const auto start = info.nStartTime;
    const auto end = info.nEndTime;
    recording->start = start;
    // An end before the start becomes the start, so the span is never negative.
    recording->end = std::max(end, start);
    // A channel already set is kept; only 0 takes the file's own.
    if (recording->channel == 0) recording->channel = info.nChn;
    return true;
}

bool PlanClip(const ZazavoApi& api, const std::string& operand, bool isFolder, ClipRange* range, ClipPlan* plan,
              std::string* error) {
    return isFolder ? PlanFolder(api, operand, range, plan, error) : PlanFile(api, operand, range, plan, error);
}
