// The table of open readers, keyed by the file name exactly as given.
#include "reader/rec_file_cache.h"

#include <memory>

#include "platform/platform.h"
#include "reader/file_flv.h"

namespace {

// The one table, built while the library loads, before any export can run,
// and destroyed after the engine (a function-local static made later).
CRecFileCache g_recFileCache;

}  // namespace

CRecFileCache& CRecFileCache::Instance() { return g_recFileCache; }

CRecFileCache::~CRecFileCache() {
    CAutoLock lock(&m_lock);
    for (auto& [pRecFile, name] : m_namesByReader) {
        pRecFile->Close();
        delete pRecFile;
    }
    m_entriesByName.clear();
    m_namesByReader.clear();
}

CRecFile* CRecFileCache::CreateRecFile(const char* szFileName, int nChn, uint64_t nOpenArg1, int nOpenArg2,
                                       int nOpenArg3, uint32_t* pError) {
    uint32_t nLocalError = 0;
    uint32_t& nError = pError != nullptr ? *pError : nLocalError;
    if (szFileName == nullptr) {
        nError = 1;
        return nullptr;
    }
    const std::string name(szFileName);
    CRecFile* pShared = nullptr;
    {
        CAutoLock lock(&m_lock);
        auto found = m_entriesByName.find(name);
        if (found != m_entriesByName.end() && found->second.pRecFile != nullptr) {
            // Counted before the lock goes, so that a last release in between
            // cannot destroy it.
            ++found->second.nRefCount;
            pShared = found->second.pRecFile;
        }
    }
    if (pShared != nullptr) {
        nError = 0;
        pShared->SeekBegin();
        return pShared;
    }

    // Opened outside the lock: a slow open never blocks other openers.
    std::unique_ptr<CRecFile> pReader(new CFileFLV());
    nError = 1;
    nError = static_cast<uint32_t>(pReader->Open(szFileName, nChn, nOpenArg1, nOpenArg2, nOpenArg3));
    if (nError != 0) return nullptr;  // never registered: destroyed (and closed) here

    {
        CAutoLock lock(&m_lock);
        auto found = m_entriesByName.find(name);
        if (found == m_entriesByName.end()) {
            CRecFile* pRecFile = pReader.release();
            m_entriesByName[name] = CacheEntry{pRecFile, 1, platform::TickCountMs()};
            m_namesByReader[pRecFile] = name;
            return pRecFile;
        }
        // Another thread registered this name while ours was opening: share
        // its reader and drop ours.
        ++found->second.nRefCount;
        pShared = found->second.pRecFile;
        pReader->Close();
        pReader.reset();
    }
    nError = 0;
    pShared->SeekBegin();
    return pShared;
}

// A pointer that the table does not hold is left alone: it is either gone
// already (a second close of one handle) or was never handed out, and
// destroying it would free memory twice or free what is not ours.
void CRecFileCache::ReleaseRecFile(CRecFile* pRecFile) {
    CAutoLock lock(&m_lock);
    auto byReader = m_namesByReader.find(pRecFile);
    if (byReader == m_namesByReader.end()) return;
    auto byName = m_entriesByName.find(byReader->second);
    if (byName == m_entriesByName.end()) return;
    if (byName->second.nRefCount > 0) --byName->second.nRefCount;
    if (byName->second.nRefCount == 0) RemoveRecFile(pRecFile);
}

void CRecFileCache::RemoveRecFile(CRecFile* pRecFile) {
    if (pRecFile == nullptr) return;
    CAutoLock lock(&m_lock);
    auto byReader = m_namesByReader.find(pRecFile);
    if (byReader == m_namesByReader.end()) return;
    pRecFile->Close();
    delete pRecFile;
    auto byName = m_entriesByName.find(byReader->second);
    if (byName != m_entriesByName.end() && byName->second.pRecFile == pRecFile) m_entriesByName.erase(byName);
    m_namesByReader.erase(byReader);
}

size_t CRecFileCache::Size() {
    CAutoLock lock(&m_lock);
    return m_namesByReader.size();
}
