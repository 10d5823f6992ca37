// The file and folder checks: does a file, or a folder, hold a usable
// recording? A check opens the file with a reader of its own, never with one
// that a host holds, and closes it again at once.
#include <cstring>
#include <memory>

#include "platform/platform.h"
#include "search/rec_search.h"
#include "search/search_helpers.h"
#include "support/bounded_format.h"
#include "support/path_join.h"

namespace {

void CopyReaderInfo(const RecFileFacts& facts, TerminalInfo* pTerminalInfo, IONameInfo* pIONameInfo) {
    if (pTerminalInfo != nullptr) std::memcpy(pTerminalInfo, &facts.terminalInfo, sizeof(TerminalInfo));
    if (pIONameInfo != nullptr && facts.bIOName != 0) std::memcpy(pIONameInfo, &facts.ioName, sizeof(IONameInfo));
}

// The folder check's pattern: '?' in the host's text stands for a separator,
// except in a "\\?\" prefix, which stays as Windows needs it. A separator is
// added even after one, but not after a prefixed path's own: Windows does not
// fold two separators into one there.
bool MakeCheckPattern(const char* szFolder, SearchPath& pattern) {
    const char separator = JoinSeparatorForSystem(szFolder);
    const size_t length = std::strlen(szFolder);
    const bool bEndsInOne = length > 0 && IsPathSeparator(szFolder[length - 1]);
    const char* szJoin = LongPathPrefixLength(szFolder) != 0 && bEndsInOne ? "" : &separator;
    if (!FormatPath(pattern, "%s%.1s*.*", szFolder, szJoin)) return false;
    for (char* p = pattern + LongPathPrefixLength(szFolder); *p != '\0'; ++p) {
        if (*p == '?') *p = separator;
    }
    return true;
}

// The folder as the host wrote it (a '?' kept as it is), with a separator
// added when it does not already end in one or in a '?' standing for one.
bool MakeCheckFolder(const char* szFolder, SearchPath& folder) {
    const size_t length = std::strlen(szFolder);
    const char last = szFolder[length - 1];
    if (IsPathSeparator(last) || (last == '?' && length > LongPathPrefixLength(szFolder))) {
        return FormatPath(folder, "%s", szFolder);
    }
    return FormatPath(folder, "%s%c", szFolder, JoinSeparatorForSystem(szFolder));
}

}  // namespace

int CRecSearch::CheckRecFile(const char* szFile, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3,
                             TerminalInfo* pTerminalInfo, IONameInfo* pIONameInfo) {
    if (CheckFileName(szFile) == nullptr) return 1;
    if (nOpenArg3 == 0 && pTerminalInfo == nullptr && pIONameInfo == nullptr) return 0;
    std::vector<uint32_t> channels;
    GetFileChannels(szFile, channels);
    const int nChn = channels.empty() ? 0 : static_cast<int>(channels.front());
    return OpenCheckRecFile(szFile, nChn, nOpenArg1, nOpenArg2, nOpenArg3, pTerminalInfo, pIONameInfo);
}

int CRecSearch::OpenCheckRecFile(const char* szFile, int nChn, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3,
                                 TerminalInfo* pTerminalInfo, IONameInfo* pIONameInfo) {
    // A path longer than any path field is not a recording this system can hold.
    if (std::strlen(szFile) >= ZAZAVO_MAX_PATH) return 1;
    uint32_t nError = 1;
    // Large: the 344 bytes of IO names and more. Kept off the stack of
    // hosts that call with little of it.
    std::unique_ptr<RecFileFacts> pFacts;
    // An allocation that fails here or inside the reader's Open fails the
    // check instead of leaving the export.
    try {
        pFacts = std::make_unique<RecFileFacts>();
        nError = OpenRecFileInfo(szFile, nChn, nOpenArg1, nOpenArg2, nOpenArg3, pFacts.get());
    } catch (...) {
        return 1;
    }
    if (nError != 0) return static_cast<int>(nError);
    CopyReaderInfo(*pFacts, pTerminalInfo, pIONameInfo);
    return 0;
}

int CRecSearch::CheckFolderFiles(const char* szFolder, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3,
                                 TerminalInfo* pTerminalInfo, IONameInfo* pIONameInfo, uint32_t bSubFolders) {
    SearchPath pattern;
    SearchPath folder;
    if (szFolder[0] == '\0' || !MakeCheckPattern(szFolder, pattern) || !MakeCheckFolder(szFolder, folder)) return 1;
    const std::vector<platform::DirEntry> entries = ListSearchFolder(pattern);
    if (entries.empty()) return 1;

    int nResult = 1;
    for (const platform::DirEntry& entry : entries) {
        const char* szName = entry.name.c_str();
        SearchPath path;
        if (!entry.isDirectory) {
            if (FormatPath(path, "%s%s", folder, szName)) {
                nResult = CheckRecFile(path, nOpenArg1, nOpenArg2, nOpenArg3, pTerminalInfo, pIONameInfo);
            }
        } else if (szName[0] != '.' && bSubFolders != 0 && IsValidFolderName(szName) != 0) {
            if (MakeSubFolder(folder, szName, path)) {
                nResult = CheckFolderFiles(path, nOpenArg1, nOpenArg2, nOpenArg3, pTerminalInfo, pIONameInfo, 0);
            }
        }
        if (nResult == 0) break;
    }
    return nResult;
}
