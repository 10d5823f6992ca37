// The table of open readers, keyed by the file name exactly as given.
#include "reader/rec_file_cache.h"

#include <memory>

#include "reader/file_flv.h"

namespace {

// The one table, built while the library loads, before any export can run,
// and destroyed after the engine (a function-local static made later).
CRecFileCache g_recFileCache;

// A reader that other holders share moves only under its own lock, the one
// every export takes around its work on the reader.
void RewindShared(CRecFile* pRecFile) {
    CAutoLock lock(&pRecFile->m_lock);
    pRecFile->SeekBegin();
}

void CloseAndDestroy(CRecFile* pRecFile) {
    pRecFile->Close();
    delete pRecFile;
}

}  // namespace

CRecFileCache& CRecFileCache::Instance() { return g_recFileCache; }

CRecFileCache::~CRecFileCache() {
    CAutoLock lock(&m_lock);
    for (auto& [pRecFile, name] : m_namesByReader) CloseAndDestroy(pRecFile);
    for (auto& [pRecFile, entry] : m_replacedReaders) CloseAndDestroy(pRecFile);
    m_entriesByName.clear();
    m_namesByReader.clear();
    m_replacedReaders.clear();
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
    // The file the name names now, looked at before the table is locked: a
    // registered reader of another file (the name renamed over, or deleted
    // and made again) is not handed out for it.
    const std::optional<platform::FileIdentity> current = platform::ReadFileIdentity(szFileName);
    CRecFile* pShared = nullptr;
    if (current.has_value()) {
        CAutoLock lock(&m_lock);
        auto found = m_entriesByName.find(name);
        if (found != m_entriesByName.end() && found->second.pRecFile != nullptr && found->second.identity == current) {
            // Counted before the lock goes, so that a last release in between
            // cannot destroy it.
            ++found->second.nRefCount;
            pShared = found->second.pRecFile;
        }
    }
    if (pShared != nullptr) {
        nError = 0;
        RewindShared(pShared);
        return pShared;
    }

    // Opened outside the lock: a slow open never blocks other openers.
    std::unique_ptr<CFileFLV> pReader(new CFileFLV());
    nError = 1;
    nError = static_cast<uint32_t>(pReader->Open(szFileName, nChn, nOpenArg1, nOpenArg2, nOpenArg3));
    if (nError != 0) return nullptr;  // never registered: destroyed (and closed) here

    bool bRegistered = false;
    CRecFile* pRecFile = Register(name, pReader.get(), pReader->OpenedFileIdentity(), &bRegistered);
    if (bRegistered) {
        static_cast<void>(pReader.release());  // the table owns it now
        return pRecFile;
    }
    // Another thread registered the same file under this name while ours was
    // opening: ours goes, theirs is shared.
    pReader.reset();
    nError = 0;
    RewindShared(pRecFile);
    return pRecFile;
}

// Each step that can fail (a map node cannot be allocated) comes before the
// steps that cannot, or is undone, so that a failure leaves the maps as they
// were and the reader with its caller.
CRecFile* CRecFileCache::Register(const std::string& name, CRecFile* pOpened,
                                  const std::optional<platform::FileIdentity>& identity, bool* pRegistered) {
    CAutoLock lock(&m_lock);
    const CacheEntry entry{pOpened, 1, platform::TickCountMs(), identity};
    auto found = m_entriesByName.find(name);
    if (found == m_entriesByName.end()) {
        auto inserted = m_entriesByName.emplace(name, entry).first;
        try {
            m_namesByReader.emplace(pOpened, name);
        } catch (...) {
            m_entriesByName.erase(inserted);
            throw;
        }
        *pRegistered = true;
        return pOpened;
    }
    CacheEntry& registered = found->second;
    if (identity.has_value() && registered.identity == identity) {
        ++registered.nRefCount;
        return registered.pRecFile;
    }
    // The name now names another file than the registered reader's: it leads
    // to the new reader from now on, and the old one stays with its holders.
    auto replaced = m_replacedReaders.emplace(registered.pRecFile, registered).first;
    try {
        m_namesByReader.emplace(pOpened, name);
    } catch (...) {
        m_replacedReaders.erase(replaced);
        throw;
    }
    m_namesByReader.erase(registered.pRecFile);
    registered = entry;
    *pRegistered = true;
    return pOpened;
}

CacheEntry* CRecFileCache::FindEntry(CRecFile* pRecFile) {
    auto byReader = m_namesByReader.find(pRecFile);
    if (byReader != m_namesByReader.end()) {
        auto byName = m_entriesByName.find(byReader->second);
        return byName != m_entriesByName.end() && byName->second.pRecFile == pRecFile ? &byName->second : nullptr;
    }
    auto replaced = m_replacedReaders.find(pRecFile);
    return replaced != m_replacedReaders.end() ? &replaced->second : nullptr;
}

// A pointer that the table does not hold is left alone: it is either gone
// already (a second close of one handle) or was never handed out, and
// destroying it would free memory twice or free what is not ours.
void CRecFileCache::ReleaseRecFile(CRecFile* pRecFile) {
    CAutoLock lock(&m_lock);
    CacheEntry* pEntry = FindEntry(pRecFile);
    if (pEntry == nullptr) return;
    if (pEntry->nRefCount > 0) --pEntry->nRefCount;
    if (pEntry->nRefCount == 0) RemoveRecFile(pRecFile);
}

void CRecFileCache::RemoveRecFile(CRecFile* pRecFile) {
    if (pRecFile == nullptr) return;
    CAutoLock lock(&m_lock);
    auto byReader = m_namesByReader.find(pRecFile);
    if (byReader != m_namesByReader.end()) {
        CloseAndDestroy(pRecFile);
        auto byName = m_entriesByName.find(byReader->second);
        if (byName != m_entriesByName.end() && byName->second.pRecFile == pRecFile) m_entriesByName.erase(byName);
        m_namesByReader.erase(byReader);
        return;
    }
    auto replaced = m_replacedReaders.find(pRecFile);
    if (replaced == m_replacedReaders.end()) return;
    CloseAndDestroy(pRecFile);
    m_replacedReaders.erase(replaced);
}

size_t CRecFileCache::Size() {
    CAutoLock lock(&m_lock);
    return m_namesByReader.size() + m_replacedReaders.size();
}

uint32_t CRecFileCache::HolderCount(CRecFile* pRecFile) {
    CAutoLock lock(&m_lock);
    const CacheEntry* pEntry = FindEntry(pRecFile);
    return pEntry != nullptr ? pEntry->nRefCount : 0;
}
