#include "zazavo/disk_survey.h"

#include <algorithm>
#include <atomic>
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

int FileSearchCallback(RecGroupInfo* record, void* user) {
    SurveyGroup group;
    group.startSecond = SecondOfDay(record->stStartTime);
    const int count = std::clamp(static_cast<int>(record->nFileCount), 0, ZAZAVO_MAX_GROUP_FILES);
    for (int i = 0; i < count; ++i) {
        SurveyFile file;
        file.path = FieldText(record->szFileName[i]);
        file.channel = record->nChn[i];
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
void InspectFile(const ZazavoApi& api, SurveyFile* file) {
    ZAZAVO_HANDLE handle = nullptr;
    if (api.FEOpenFile(file->path.c_str(), file->channel, 0, 0, 0, &handle) != 0 || handle == nullptr) {
        TerminalInfo terminal{};
        IONameInfo ioNames{};
        file->opens = api.CheckFile(file->path.c_str(), 0, 0, 1, &terminal, &ioNames) == 0;
        return;
    }
    file->opens = true;
    OpenFileInfo info{};
    if (api.FEGetFileInfo(handle, &info) == 0) file->durationMs = std::max(0, static_cast<int>(info.nDuration));
    EncryptInfo encryption{};
    if (api.FEGetEncryptInfo(handle, &encryption) == 0) file->encrypted = (encryption.data[0] & 0x80) != 0;
    api.FECloseFile(handle);
}

void InspectFiles(const ZazavoApi& api, std::vector<SurveyFile*>& files, unsigned threads) {
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < files.size(); i = next++) InspectFile(api, files[i]);
    };
    std::vector<std::thread> workers;
    const size_t extra = std::min<size_t>(threads, files.size()) - (files.empty() ? 0 : 1);
    for (size_t i = 0; i < extra; ++i) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
}

void SurveyGroups(const ZazavoApi& api, SurveyDay* day, unsigned threads) {
    api.SearchFile(day->path.c_str(), &day->groups, FileSearchCallback);
    std::vector<SurveyFile*> files;
    for (SurveyGroup& group : day->groups) {
        for (SurveyFile& file : group.files) files.push_back(&file);
    }
    if (threads > 0) InspectFiles(api, files, threads);
    for (SurveyGroup& group : day->groups) {
        for (const SurveyFile& file : group.files) group.durationMs = std::max(group.durationMs, file.durationMs);
    }
    std::stable_sort(day->groups.begin(), day->groups.end(),
                     [](const SurveyGroup& a, const SurveyGroup& b) { return a.startSecond < b.startSecond; });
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

DiskSurvey SurveyDisk(const ZazavoApi& api, const std::string& root, unsigned threads, const SurveyProgress& progress) {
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
        if (!day.path.empty()) SurveyGroups(api, &day, threads);
        if (progress) progress(day, i, survey.days.size());
    }
    return survey;
}
