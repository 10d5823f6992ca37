/*
 * Supplies the FLV-specific hooks of the search engine. A file is recognized by its extension, and
 * its channel and time are taken from its recording file name. Readers are created through the
 * shared reader cache. Subfolders are entered when they are the alarm folder or have an event
 * folder's shape. The engine is one function-local static whose constructor sets the logger's
 * module name.
 */
#include "search/file_search_flv.h"

#include <cstring>
#include <string>

#include "log/logger.h"
#include "reader/rec_file_cache.h"
#include "support/rec_file_name.h"
#include "support/string_utils.h"

namespace {

const char* const kRecordingExtension = ".flv";

// The last component of a path ('/' and '\' both separate).
const char* LastComponent(const char* szPath) {
    const char* szLast = szPath;
    for (const char* p = szPath; *p != '\0'; ++p) {
        // The last component starts after the final separator, so in "a.b/file" the dot in the
        // folder name is not taken as an extension.
        if (*p == '/' || *p == '\\') szLast = p + 1;
    }
    return szLast;
}

}  // namespace

CFileSearchFLV::CFileSearchFLV() { CLogger::GetInstance()->SetModuleName("duruzuruz_ova"); }

CFileSearchFLV* CFileSearchFLV::GetInstance() {
    // Constructed by the first caller while any others wait; a construction
    // that throws is tried again by the next call.
    static CFileSearchFLV s_engine;
    return &s_engine;
}

CRecFile* CFileSearchFLV::CreateRecFile(const char* szFileName, int nChn, uint64_t nOpenArg1, int nOpenArg2,
                                        int nOpenArg3, uint32_t* pError) {
    // Creation is passed to the process-wide cache, which also sets pError.
    return CRecFileCache::Instance().CreateRecFile(szFileName, nChn, nOpenArg1, nOpenArg2, nOpenArg3, pError);
}

const char* CFileSearchFLV::CheckFileName(const char* szFileName) {
    if (szFileName == nullptr) return nullptr;
    // The comparison ignores case, so ".FLV" is accepted. A name without a dot, or with text after
    // ".flv", is rejected.
    const char* szDot = std::strrchr(LastComponent(szFileName), '.');
    if (szDot == nullptr || CompareNoCase(szDot, kRecordingExtension) != 0) return nullptr;
    return szFileName;
}

int CFileSearchFLV::GetFileChannels(const char* szFileName, std::vector<uint32_t>& channels) {
    uint32_t nChn = 0;
    uint32_t nNumber = 0;
    // The parse result is not checked. nChn stays 0 unless the parse writes it, and one channel is
    // pushed with 1 returned in every case.
    ParseRecFileName(szFileName, nullptr, &nChn, nullptr, &nNumber, nullptr, nullptr);
    channels.push_back(nChn);
    return 1;
}

int CFileSearchFLV::IsRecFileName(const char* szFileName) {
    std::string extension;
    if (!ParseRecFileName(szFileName, nullptr, nullptr, nullptr, nullptr, nullptr, &extension)) return 0;
    return CompareNoCase(extension.c_str(), kRecordingExtension) == 0 ? 1 : 0;
}

int CFileSearchFLV::GetRecFileTime(const char* szFileName, SYSTEMTIME* pTime) {
    return ::GetRecFileTime(szFileName, pTime) ? 1 : 0;
}

int CFileSearchFLV::IsValidFolderName(const char* szName) {
    if (szName == nullptr) return 0;
    if (std::strcmp(szName, kAlarmFolderName) == 0) return 1;
    // The shape of an event folder "x_YYMMDDHHMMSS_y_z"; its digits are not examined.
    std::vector<std::string> fields;
    SplitString(szName, '_', fields);
    // A name passes when it splits into exactly four '_' fields and its second field has
    // kEventFolderStampLength characters.
    return fields.size() == 4 && fields[1].size() == kEventFolderStampLength ? 1 : 0;
}
