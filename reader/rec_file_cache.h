// The process-wide table of open readers. Every opener of one file name
// shares one reader while the name still names the file that reader opened;
// the last release closes and destroys it.
//
// Locks: the table's lock guards its maps only. A reader is opened outside
// it, and rewound for a further opener under the reader's own lock, which
// every export that works on a reader takes too; the two locks are never
// held together, except that a reader is destroyed under the table's lock
// once no holder is left.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "reader/rec_file.h"
#include "support/mutex_lock.h"

struct CacheEntry {
    CRecFile* pRecFile;
    uint32_t nRefCount;
    // Milliseconds of the monotonic clock when the entry was made. Never read:
    // kept as a field of the table's record; the last release destroys a
    // reader at once, so no sweep by age is needed.
    uint64_t nCreateTick;
    // The file the reader opened; the name leads to the reader only while it
    // still names this file.
    std::optional<platform::FileIdentity> identity;
};

class CRecFileCache {
public:
    CRecFileCache() = default;
    ~CRecFileCache();  // closes and destroys every reader still open
    CRecFileCache(const CRecFileCache&) = delete;
    CRecFileCache& operator=(const CRecFileCache&) = delete;

    // The one table, built by the library's static initialisation.
    static CRecFileCache& Instance();

    // Hands out the reader open under szFileName (rewound, count raised) when
    // the name still names the file it opened, or opens a new one, which the
    // name then leads to. *pError: 0 when reused, else the result of Open.
    CRecFile* CreateRecFile(const char* szFileName, int nChn, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3,
                            uint32_t* pError);
    void ReleaseRecFile(CRecFile* pRecFile);
    void RemoveRecFile(CRecFile* pRecFile);

    // Number of readers held, replaced ones included (for tests and diagnostics).
    size_t Size();
    // Holders of one reader, 0 for a pointer the table does not hold.
    uint32_t HolderCount(CRecFile* pRecFile);

private:
    // Registers a freshly opened reader under name, or, when another thread
    // registered the same file under it meanwhile, hands that one out.
    CRecFile* Register(const std::string& name, CRecFile* pOpened,
                       const std::optional<platform::FileIdentity>& identity, bool* pRegistered);
    // The entry that counts the holders of a reader, registered or replaced;
    // nullptr when the table does not hold it. Called with the lock held.
    CacheEntry* FindEntry(CRecFile* pRecFile);

    CMutexLock m_lock;
    std::map<std::string, CacheEntry> m_entriesByName;
    std::map<CRecFile*, std::string> m_namesByReader;
    // Readers whose name has come to name another file (renamed over,
    // deleted and made again) while hosts still held them: reachable by
    // pointer only, destroyed by their last release.
    std::map<CRecFile*, CacheEntry> m_replacedReaders;
};
