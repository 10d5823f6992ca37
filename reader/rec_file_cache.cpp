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

// Undoes one map insertion unless kept, so that a later step that throws
// leaves the maps as they were.
template <typename Map>
class CInsertionUndo {
public:
    CInsertionUndo(Map& map, std::pair<typename Map::iterator, bool> inserted)
        : m_map(map), m_it(inserted.first), m_bArmed(inserted.second) {}
    ~CInsertionUndo() {
        if (m_bArmed) m_map.erase(m_it);
    }
    CInsertionUndo(const CInsertionUndo&) = delete;
    CInsertionUndo& operator=(const CInsertionUndo&) = delete;
    void Keep() { m_bArmed = false; }

private:
    Map& m_map;
    typename Map::iterator m_it;
    bool m_bArmed;
};

}  // namespace

CRecFileCache& CRecFileCache::Instance() { return g_recFileCache; }

CRecFileCache::~CRecFileCache() {
    CAutoLock lock(&m_lock);
    // Each reader goes with the table's hold on it, in the order of the
    // readers' addresses, replaced ones last.
    for (auto& [pRecFile, name] : m_namesByReader) {
        auto byName = m_entriesByName.find(name);
        if (byName != m_entriesByName.end() && byName->second.pRecFile.get() == pRecFile)
            byName->second.pRecFile.reset();
    }
    for (auto& [pRecFile, entry] : m_replacedReaders) entry.pRecFile.reset();
    m_entriesByName.clear();
    m_namesByReader.clear();
    m_replacedReaders.clear();
    m_readersByHandle.clear();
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
            pShared = found->second.pRecFile.get();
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

    // From here the reader is closed and destroyed with its last hold, also
    // when the hold itself cannot be allocated.
    const std::optional<platform::FileIdentity> identity = pReader->Input().Identity();
    const std::shared_ptr<CRecFile> pOpened(pReader.release(), CloseAndDestroy);
    bool bRegistered = false;
    CRecFile* pRecFile = Register(name, pOpened, identity, &bRegistered);
    if (bRegistered) return pRecFile;
    // Another thread registered the same file under this name while ours was
    // opening: theirs is shared, ours goes with the last hold on it here.
    nError = 0;
    RewindShared(pRecFile);
    return pRecFile;
}

// Each step that can fail (a map node cannot be allocated) comes before the
// steps that cannot, or is undone, so that a failure leaves the maps as they
// were and the reader with its caller.
CRecFile* CRecFileCache::Register(const std::string& name, const std::shared_ptr<CRecFile>& pOpened,
                                  const std::optional<platform::FileIdentity>& identity, bool* pRegistered) {
    CAutoLock lock(&m_lock);
    auto found = m_entriesByName.find(name);
    if (found != m_entriesByName.end() && identity.has_value() && found->second.identity == identity) {
        ++found->second.nRefCount;
        return found->second.pRecFile.get();
    }
    CRecFile* pRecFile = pOpened.get();
    const CacheEntry entry{pOpened, 1, platform::TickCountMs(), identity, m_nNextHandle};
    CInsertionUndo byHandle(m_readersByHandle, m_readersByHandle.emplace(entry.nHandle, pOpened));
    CInsertionUndo byReader(m_namesByReader, m_namesByReader.emplace(pRecFile, name));
    if (found == m_entriesByName.end()) {
        m_entriesByName.emplace(name, entry);
    } else {
        // The name now names another file than the registered reader's: it
        // leads to the new reader from now on, and the old one stays with its
        // holders, reachable by its handle.
        CRecFile* pOld = found->second.pRecFile.get();
        m_replacedReaders.emplace(pOld, found->second);
        m_namesByReader.erase(pOld);
        found->second = entry;
    }
    byHandle.Keep();
    byReader.Keep();
    ++m_nNextHandle;
    *pRegistered = true;
    return pRecFile;
}

// Kept with the readers that no name leads to, reachable by handle only.
uintptr_t CRecFileCache::Adopt(const std::shared_ptr<CRecFile>& pRecFile) {
    if (pRecFile == nullptr) return 0;
    CAutoLock lock(&m_lock);
    CRecFile* pRaw = pRecFile.get();
    const CacheEntry entry{pRecFile, 1, platform::TickCountMs(), std::nullopt, m_nNextHandle};
    CInsertionUndo byHandle(m_readersByHandle, m_readersByHandle.emplace(entry.nHandle, pRecFile));
    m_replacedReaders.emplace(pRaw, entry);
    byHandle.Keep();
    return m_nNextHandle++;
}

CacheEntry* CRecFileCache::FindEntry(CRecFile* pRecFile) {
    auto byReader = m_namesByReader.find(pRecFile);
    if (byReader != m_namesByReader.end()) {
        auto byName = m_entriesByName.find(byReader->second);
        return byName != m_entriesByName.end() && byName->second.pRecFile.get() == pRecFile ? &byName->second : nullptr;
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

// The table's hold goes under the lock; the reader goes with it unless an
// export that found it by its handle still works on it, which then lets go last.
void CRecFileCache::RemoveRecFile(CRecFile* pRecFile) {
    if (pRecFile == nullptr) return;
    CAutoLock lock(&m_lock);
    std::shared_ptr<CRecFile> pRemoved;  // let go before the lock
    auto byReader = m_namesByReader.find(pRecFile);
    if (byReader != m_namesByReader.end()) {
        auto byName = m_entriesByName.find(byReader->second);
        if (byName != m_entriesByName.end() && byName->second.pRecFile.get() == pRecFile) {
            pRemoved = std::move(byName->second.pRecFile);
            m_readersByHandle.erase(byName->second.nHandle);
            m_entriesByName.erase(byName);
        }
        m_namesByReader.erase(byReader);
        return;
    }
    auto replaced = m_replacedReaders.find(pRecFile);
    if (replaced == m_replacedReaders.end()) return;
    pRemoved = std::move(replaced->second.pRecFile);
    m_readersByHandle.erase(replaced->second.nHandle);
    m_replacedReaders.erase(replaced);
}

uintptr_t CRecFileCache::HandleOf(CRecFile* pRecFile) {
    CAutoLock lock(&m_lock);
    const CacheEntry* pEntry = FindEntry(pRecFile);
    return pEntry != nullptr ? pEntry->nHandle : 0;
}

std::shared_ptr<CRecFile> CRecFileCache::FindReader(uintptr_t nHandle) {
    CAutoLock lock(&m_lock);
    auto found = m_readersByHandle.find(nHandle);
    return found != m_readersByHandle.end() ? found->second.lock() : nullptr;
}

void CRecFileCache::ReleaseHandle(uintptr_t nHandle) {
    CAutoLock lock(&m_lock);
    auto found = m_readersByHandle.find(nHandle);
    if (found == m_readersByHandle.end()) return;
    const std::shared_ptr<CRecFile> pRecFile = found->second.lock();
    if (pRecFile != nullptr) ReleaseRecFile(pRecFile.get());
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
