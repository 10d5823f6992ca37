// The event search (one alarm event per folder of an alarm tree) and the
// match-file search (the group of simultaneous recordings holding a file).
#include <cstring>
#include <utility>

#include "platform/platform.h"
#include "search/rec_search.h"
#include "search/search_helpers.h"
#include "support/bounded_format.h"
#include "support/rec_file_name.h"
#include "support/string_utils.h"

namespace {

constexpr uint32_t kEventType = 2;
constexpr uint32_t kEventFlag = 1;

struct ParsedEvent {
    uint32_t nAlarmMask = 0;
    SYSTEMTIME stTime = {};
};

void ReportEvent(const ParsedEvent& event, void* pUser, SearchEventCallback pfnCallback) {
    RecEventInfo info;
    std::memset(&info, 0, sizeof(info));
    info.stTime = event.stTime;
    info.nType = kEventType;
    info.nAlarmMask = event.nAlarmMask;
    info.nFlag = kEventFlag;
    pfnCallback(&info, pUser);
}

}  // namespace

int CRecSearch::SearchFolderEvents(const char* szFolder, void* pUser, SearchEventCallback pfnCallback) {
    if (pfnCallback == nullptr) return 1;
    SearchPath folder;
    SearchPath pattern;
    if (!MakeSearchFolder(szFolder, folder) || !IsAlarmTreeFolder(folder)) return 0;
    if (!FormatPath(pattern, "%s*.*", folder)) return 0;

    // Sub-folders listed before the folder's first recording are searched
    // first; the first recording found ends the folder's own walk.
    for (const platform::DirEntry& entry : ListSearchFolder(pattern)) {
        SearchPath path;
        if (entry.isDirectory) {
            if (MakeSubFolder(folder, entry.name.c_str(), path)) SearchFolderEvents(path, pUser, pfnCallback);
            continue;
        }
        ParsedEvent event;
        if (FormatPath(path, "%s%s", folder, entry.name.c_str()) &&
            ParseRecFileName(path, nullptr, nullptr, &event.nAlarmMask, nullptr, &event.stTime, nullptr)) {
            ReportEvent(event, pUser, pfnCallback);
            break;
        }
    }
    return 0;
}

int CRecSearch::SearchMatchFile(const char* szFile, void* pUser, SearchFileCallback pfnCallback) {
    // No callback means nothing can be reported; a file without any separator
    // names no folder to search.
    const size_t nFolderLength = FolderPartLength(szFile);
    SearchPath folder;
    if (pfnCallback == nullptr || nFolderLength == 0) return 1;
    if (!FormatPath(folder, "%.*s", static_cast<int>(nFolderLength), szFile)) return 1;

    std::vector<RecFileInfo> files;
    ScanFolderFiles(folder, "*.flv", files);
    for (size_t i = 1; i < files.size(); ++i) {
        if (CompareNoCase(szFile, files[i].szFileName) == 0) {
            std::swap(files[0], files[i]);
            break;
        }
    }
    return ReportRecGroups(files, pUser, pfnCallback, szFile);
}
