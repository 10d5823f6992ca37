// The file search: the FLV recordings of a folder, reported in groups, with
// every sub-folder of an alarm tree searched as a batch of its own.
#include <algorithm>
#include <cstring>

#include "log/logger.h"
#include "platform/platform.h"
#include "search/rec_search.h"
#include "search/search_helpers.h"
#include "support/bounded_format.h"

namespace {

constexpr char kRecordingPattern[] = "*.flv";

// The last component of a pattern: after its last separator, else all of it.
const char* LastComponent(const char* szPattern) { return szPattern + FolderPartLength(szPattern); }

}  // namespace

int CRecSearch::SearchFolderFiles(const char* szFolder, void* pUser, SearchFileCallback pfnCallback) {
    // Nothing can be reported without a callback, so nothing is searched.
    SearchPath folder;
    if (pfnCallback == nullptr || !MakeSearchFolder(szFolder, folder)) return 0;

    {
        std::vector<RecFileInfo> files;
        ScanFolderFiles(folder, kRecordingPattern, files);
        CLogger::GetInstance()->WriteLog(1, "CRecSearch::SearchFolderFiles: RecList.size=%d",
                                         static_cast<int>(files.size()));
        const int nCount = ReportRecGroups(files, pUser, pfnCallback, nullptr);
        CLogger::GetInstance()->WriteLog(1, "CRecSearch::SearchFolderFiles: nCount=%d", nCount);
    }

    if (!IsAlarmTreeFolder(folder)) return 0;
    SearchPath pattern;
    if (!FormatPath(pattern, "%s*.*", folder)) return 0;
    for (const platform::DirEntry& entry : ListSearchFolder(pattern)) {
        SearchPath subFolder;
        if (!entry.isDirectory || !MakeSubFolder(folder, entry.name.c_str(), subFolder)) continue;
        SearchFolderFiles(subFolder, pUser, pfnCallback);
    }
    return 0;
}

void CRecSearch::ScanFolderFiles(const char* szFolder, const char* szPattern, std::vector<RecFileInfo>& files) {
    SearchPath folder;
    SearchPath pattern;
    const char* szComponent = LastComponent(szPattern);
    if (!MakeSearchFolder(szFolder, folder) || !FormatPath(pattern, "%s%s", folder, szComponent)) return;
    const std::vector<platform::DirEntry> entries = ListSearchFolder(pattern);
    // Room for this folder's entries at once (one large folder is not grown
    // step by step, with the old and the new list both held at each step),
    // but never less than twice the room before: a reserve of just the
    // entries of each sub-folder would move every record found so far once
    // per sub-folder, a cost that grows with the square of the tree.
    if (files.capacity() < files.size() + entries.size()) {
        files.reserve(std::max(files.capacity() * 2, files.size() + entries.size()));
    }
    for (const platform::DirEntry& entry : entries) {
        SearchPath path;
        if (entry.isDirectory) {
            if (MakeSubFolder(folder, entry.name.c_str(), path)) ScanFolderFiles(path, szComponent, files);
        } else if (FormatPath(path, "%s%s", folder, entry.name.c_str())) {
            AddRecFile(path, files);
        }
    }
}

bool CRecSearch::AddRecFile(const char* szPath, std::vector<RecFileInfo>& files) {
    const char* szChecked = CheckFileName(szPath);
    if (szChecked == nullptr) return false;
    RecFileInfo info;
    std::memset(&info, 0, sizeof(info));
    // A path that does not fit the record is refused rather than cut short.
    if (!FormatPath(info.szFileName, "%s", szPath)) return false;

    if (GetRecFileTime(info.szFileName, &info.stStartTime) == 0) {
        if (std::strlen(szChecked) == 12) return false;
        std::memset(&info.stStartTime, 0, sizeof(info.stStartTime));
    }
    std::vector<uint32_t> channels;
    if (GetFileChannels(info.szFileName, channels) != 0 && !channels.empty()) {
        info.nChn = static_cast<int32_t>(channels.front());
    }
    info.nFileFlag = IsRecFileName(info.szFileName) != 0 ? 1 : 0;
    files.push_back(info);
    return true;
}
