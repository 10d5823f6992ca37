// Search and check family: each export obtains the engine and calls it
// inside the export guard. A null string is bad input and gets the export's
// failure answer (the fixed 0 of the day and file searches).
#include "duruzuruz_ova.h"
#include "interface/export_guard.h"
#include "search/day_search.h"
#include "search/file_search_flv.h"

extern "C" {

ZAZAVO_API int ZAZAVO_SearchDay(const char* szFolder, void* pUser, SearchDayCallback pfnCallback) {
    // The guard's failure answer is 0, the same as for a null folder, so an exception and bad
    // input look alike to the host.
    return GuardExport("ZAZAVO_SearchDay", 0, [&] {
        // The engine's instance is fetched before the null test, as in every export here, even
        // though its pointer is not used by the day search.
        CFileSearchFLV::GetInstance();
        if (szFolder == nullptr) return 0;
        // The day search is a free function. The engine's members are not called here.
        return SearchDayFolders(szFolder, pUser, pfnCallback);
    });
}

ZAZAVO_API int ZAZAVO_SearchFile(const char* szFolder, void* pUser, SearchFileCallback pfnCallback) {
    return GuardExport("ZAZAVO_SearchFile", 0, [&] {
        CFileSearchFLV* pEngine = CFileSearchFLV::GetInstance();
        if (szFolder == nullptr) return 0;
        return pEngine->SearchFolderFiles(szFolder, pUser, pfnCallback);
    });
}

ZAZAVO_API int ZAZAVO_SearchEvent(const char* szFolder, void* pUser, SearchEventCallback pfnCallback) {
    return GuardExport("ZAZAVO_SearchEvent", 1, [&] {
        CFileSearchFLV* pEngine = CFileSearchFLV::GetInstance();
        // Unlike the file and day searches, a null callback is refused here too, and the answer is
        // 1.
        if (szFolder == nullptr || pfnCallback == nullptr) return 1;
        return pEngine->SearchFolderEvents(szFolder, pUser, pfnCallback);
    });
}

ZAZAVO_API int ZAZAVO_SearchMatchFile(const char* szFile, void* pUser, SearchFileCallback pfnCallback) {
    return GuardExport("ZAZAVO_SearchMatchFile", 1, [&] {
        CFileSearchFLV* pEngine = CFileSearchFLV::GetInstance();
        if (szFile == nullptr) return 1;
        return pEngine->SearchMatchFile(szFile, pUser, pfnCallback);
    });
}

ZAZAVO_API int ZAZAVO_CheckFileName(const char* szFile) {
    return GuardExport("ZAZAVO_CheckFileName", 1, [&] {
        CFileSearchFLV* pEngine = CFileSearchFLV::GetInstance();
        if (szFile == nullptr) return 1;
        // CheckFileName gives back a pointer. Any non-null result counts as a valid name and
        // answers 0.
        return pEngine->CheckFileName(szFile) != nullptr ? 0 : 1;
    });
}

ZAZAVO_API int ZAZAVO_CheckFolder(const char* szFolder, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3,
                                  TerminalInfo* pTerminalInfo, IONameInfo* pIONameInfo) {
    return GuardExport("ZAZAVO_CheckFolder", 1, [&] {
        CFileSearchFLV* pEngine = CFileSearchFLV::GetInstance();
        if (szFolder == nullptr) return 1;
        // pTerminalInfo and pIONameInfo go on as given, and may be null. The trailing 1 is an
        // extra argument that CheckRecFile below does not take.
        return pEngine->CheckFolderFiles(szFolder, nOpenArg1, nOpenArg2, nOpenArg3, pTerminalInfo, pIONameInfo, 1);
    });
}

ZAZAVO_API int ZAZAVO_CheckFile(const char* szFile, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3,
                                TerminalInfo* pTerminalInfo, IONameInfo* pIONameInfo) {
    return GuardExport("ZAZAVO_CheckFile", 1, [&] {
        CFileSearchFLV* pEngine = CFileSearchFLV::GetInstance();
        if (szFile == nullptr) return 1;
        return pEngine->CheckRecFile(szFile, nOpenArg1, nOpenArg2, nOpenArg3, pTerminalInfo, pIONameInfo);
    });
}

}  // extern "C"
