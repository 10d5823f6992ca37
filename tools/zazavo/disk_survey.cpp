#include "zazavo/disk_survey.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>
#include <tuple>

namespace {

std::string FieldText(const char (&field)[ZAZAVO_MAX_PATH]) {
    size_t length = 0;
    while (length < ZAZAVO_MAX_PATH && field[length] != '\0') ++length;
    return std::string(field, length);
}

// Within the day even for fields that a damaged name could put out of range.
int SecondOfDay(const SYSTEMTIME& time) {
    return std::min(time.wHour * 3600 + time.wMinute * 60 + time.wSecond, 86399);
}

int DaySearchCallback(RecDayInfo* record, void* user) {
    SurveyDay day;
    day.year = record->nYear;
    day.month = record->nMonth;
    day.day = record->nDay;
    day.path = FieldText(record->szPath);
    static_cast<std::vector<SurveyDay>*>(user)->push_back(std::move(day));
    return 0;
}

// The part of a path after its last separator, without its extension.
std::string StemOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.substr(0, name.rfind('.'));
}

// The channel field of a name in the recorder's grammar: NN_<channel>_...
int ChannelOfName(const std::string& stem) {
    const size_t first = stem.find('_');
    if (first == std::string::npos) return -1;
    char* end = nullptr;
    const long channel = std::strtol(stem.c_str() + first + 1, &end, 10);
    return end != stem.c_str() + first + 1 && *end == '_' ? static_cast<int>(channel) : -1;
}

// The group's picture of a file: the one named as the file, else the one of
// its channel.
std::string SnapshotOf(const RecGroupInfo& record, const SurveyFile& file) {
    std::vector<std::string> pictures;
    for (const auto& name : record.szPicName) {
        if (name[0] == '\0') break;
        pictures.push_back(FieldText(name));
    }
    const std::string stem = StemOf(file.path);
    for (const std::string& picture : pictures) {
        if (StemOf(picture) == stem) return picture;
    }
    for (const std::string& picture : pictures) {
        if (ChannelOfName(StemOf(picture)) == file.channel) return picture;
    }
    return std::string();
}

int FileSearchCallback(RecGroupInfo* record, void* user) {
    SurveyGroup group;
    group.startSecond = SecondOfDay(record->stStartTime);
    const int count = std::clamp(static_cast<int>(record->nFileCount), 0, ZAZAVO_MAX_GROUP_FILES);
    for (int i = 0; i < count; ++i) {
        SurveyFile file;
        file.path = FieldText(record->szFileName[i]);
        file.channel = record->nChn[i];
        file.snapshot = SnapshotOf(*record, file);
        group.files.push_back(std::move(file));
    }
    static_cast<std::vector<SurveyGroup>*>(user)->push_back(std::move(group));
    return 0;
}

using EventRecords = std::vector<RecEventInfo>;

int EventSearchCallback(RecEventInfo* record, void* user) {
    static_cast<EventRecords*>(user)->push_back(*record);
    return 0;
}

// Opens one recording as a player does and reads its duration and
// encryption. Only a file that does not open is put to the file check with
// opening, whose answer then decides whether it is listed: the check opens
// a reader of its own, and a second opening of every good file would double
// the cost of the report.
void InspectFile(const ZazavoApi& api, SurveyFile* file, const SurveyVisitor& visit) {
    ZAZAVO_HANDLE handle = nullptr;
    if (api.FEOpenFile(file->path.c_str(), file->channel, 0, 0, 0, &handle) != 0 || handle == nullptr) {
        TerminalInfo terminal{};
        IONameInfo ioNames{};
        file->opens = api.CheckFile(file->path.c_str(), 0, 0, 1, &terminal, &ioNames) == 0;
        if (visit) visit(nullptr, file);
        return;
    }
    file->opens = true;
    OpenFileInfo info{};
    if (api.FEGetFileInfo(handle, &info) == 0) file->durationMs = std::max(0, static_cast<int>(info.nDuration));
    EncryptInfo encryption{};
    if (api.FEGetEncryptInfo(handle, &encryption) == 0) file->encrypted = (encryption.data[0] & 0x80) != 0;
    if (visit) visit(handle, file);
    api.FECloseFile(handle);
}

void InspectFiles(const ZazavoApi& api, std::vector<SurveyFile*>& files, unsigned threads, const SurveyVisitor& visit) {
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < files.size(); i = next++) InspectFile(api, files[i], visit);
    };
    std::vector<std::thread> workers;
    const size_t extra = std::min<size_t>(threads, files.size()) - (files.empty() ? 0 : 1);
    for (size_t i = 0; i < extra; ++i) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
}

// The day, the group's place in it and the file's place in the group.
std::string FileId(const SurveyDay& day, size_t group, size_t file) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d-%zu-%zu", day.year, day.month, day.day, group, file);
    return text;
}

void SurveyGroups(const ZazavoApi& api, SurveyDay* day, unsigned threads, const SurveyVisitor& visit) {
    api.SearchFile(day->path.c_str(), &day->groups, FileSearchCallback);
    std::stable_sort(day->groups.begin(), day->groups.end(),
                     [](const SurveyGroup& a, const SurveyGroup& b) { return a.startSecond < b.startSecond; });
    std::vector<SurveyFile*> files;
    for (size_t g = 0; g < day->groups.size(); ++g) {
        for (size_t f = 0; f < day->groups[g].files.size(); ++f) {
            day->groups[g].files[f].id = FileId(*day, g, f);
            files.push_back(&day->groups[g].files[f]);
        }
    }
    if (threads > 0) InspectFiles(api, files, threads, visit);
    for (SurveyGroup& group : day->groups) {
        for (const SurveyFile& file : group.files) group.durationMs = std::max(group.durationMs, file.durationMs);
    }
}

// The alarm events of the disk: those of its "PerAlarm" tree, or of the root
// itself when it lies inside one.
EventRecords SearchEvents(const ZazavoApi& api, const std::string& root) {
    EventRecords events;
    // After a \\?\ prefix Windows takes no '/' for a separator.
    const char cSeparator = root.rfind("\\\\?\\", 0) == 0 ? '\\' : '/';
    const std::string folder =
        root.find("PerAlarm") != std::string::npos ? root : root + "PerAlarm" + std::string(1, cSeparator);
    api.SearchEvent(folder.c_str(), &events, EventSearchCallback);
    return events;
}

// Puts each event on its day, adding days that hold only events.
void PlaceEvents(const EventRecords& events, std::vector<SurveyDay>* days) {
    for (const RecEventInfo& event : events) {
        const auto date = std::make_tuple(int{event.stTime.wYear}, int{event.stTime.wMonth}, int{event.stTime.wDay});
        auto day = std::find_if(days->begin(), days->end(), [&](const SurveyDay& candidate) {
            return std::make_tuple(candidate.year, candidate.month, candidate.day) == date;
        });
        if (day == days->end()) {
            SurveyDay added;
            std::tie(added.year, added.month, added.day) = date;
            days->push_back(std::move(added));
            day = days->end() - 1;
        }
        day->events.push_back({SecondOfDay(event.stTime), event.nAlarmMask});
    }
    for (SurveyDay& day : *days) {
        std::stable_sort(day.events.begin(), day.events.end(),
                         [](const SurveyEvent& a, const SurveyEvent& b) { return a.startSecond < b.startSecond; });
    }
}

}  // namespace

DiskSurvey SurveyDisk(const ZazavoApi& api, const std::string& root, unsigned threads, const SurveyProgress& progress,
                      const SurveyVisitor& visit) {
    DiskSurvey survey;
    survey.root = root;
    survey.filesOpened = threads > 0;
    api.SearchDay(root.c_str(), &survey.days, DaySearchCallback);
    PlaceEvents(SearchEvents(api, root), &survey.days);
    std::stable_sort(survey.days.begin(), survey.days.end(), [](const SurveyDay& a, const SurveyDay& b) {
        return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
    });
    for (size_t i = 0; i < survey.days.size(); ++i) {
        SurveyDay& day = survey.days[i];
        if (!day.path.empty()) SurveyGroups(api, &day, threads, visit);
        if (progress) progress(day, i, survey.days.size());
    }
    return survey;
}
