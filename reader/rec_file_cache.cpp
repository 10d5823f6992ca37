// Placeholder for the open-reader table until the FLV reader lands.
#include "reader/rec_file_cache.h"

CRecFileCache::~CRecFileCache() = default;

CRecFileCache& CRecFileCache::Instance() {
    static CRecFileCache s_cache;
    return s_cache;
}

CRecFile* CRecFileCache::CreateRecFile(const char*, int, uint64_t, int, int, uint32_t* pError) {
    if (pError != nullptr) *pError = 1;
    return nullptr;
}
void CRecFileCache::ReleaseRecFile(CRecFile*) {}
void CRecFileCache::RemoveRecFile(CRecFile*) {}
size_t CRecFileCache::Size() { return 0; }
