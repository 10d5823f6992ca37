// Placeholder until the engine lands.
#include "search/file_search_flv.h"

CFileSearchFLV::CFileSearchFLV() = default;
CFileSearchFLV* CFileSearchFLV::GetInstance() {
    static CFileSearchFLV s_engine;
    return &s_engine;
}
CRecFile* CFileSearchFLV::CreateRecFile(const char*, int, uint64_t, int, int, uint32_t* pError) {
    if (pError != nullptr) *pError = 1;
    return nullptr;
}
const char* CFileSearchFLV::CheckFileName(const char*) { return nullptr; }
int CFileSearchFLV::GetFileChannels(const char*, std::vector<uint32_t>& channels) {
    channels.push_back(0);
    return 1;
}
int CFileSearchFLV::IsRecFileName(const char*) { return 0; }
int CFileSearchFLV::GetRecFileTime(const char*, SYSTEMTIME*) { return 0; }
int CFileSearchFLV::IsValidFolderName(const char*) { return 0; }
