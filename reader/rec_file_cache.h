// The process-wide table of open readers. Every opener of one file name
// shares one reader while the name still names the file that reader opened;
// the last release closes and destroys it.
//
// Handles: each reader gets a number when it is registered, from a counter
// that never hands a number out twice in the table's life; hosts hold that
// number, not the reader's address, so that a handle closed long ago never
// names a reader that the allocator later placed at the same address.
//
// Locks: the table's lock guards its maps only. A reader is opened outside
// it, and rewound for a further opener under the reader's own lock, which
// every export that works on a reader takes too; the two locks are never
// held together, except that a reader is destroyed under the table's lock
// once no holder is left. A reader found by its handle is held by the
// finder too until it lets go, so a last close on another thread meanwhile
// destroys it only after the finder's operation.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/platform.h"
#include "reader/rec_file.h"
#include "support/mutex_lock.h"

struct CacheEntry {
    std::shared_ptr<CRecFile> pRecFile;
    uint32_t nRefCount;
    // Milliseconds of the monotonic clock when the entry was made. Never read:
    // kept as a field of the table's record; the last release destroys a
    // reader at once, so no sweep by age is needed.
    uint64_t nCreateTick;
    // The file the reader opened; the name leads to the reader only while it
    // still names this file.
    std::optional<platform::FileIdentity> identity;
    // The reader's handle: never 0, never handed out for another reader.
    uintptr_t nHandle;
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

    // The handle of a reader the table holds; 0 for one it does not hold.
    uintptr_t HandleOf(CRecFile* pRecFile);
    // The reader a handle stands for, kept alive while the caller holds it;
    // null for a handle never handed out or closed by its last holder.
    std::shared_ptr<CRecFile> FindReader(uintptr_t nHandle);
    // One close of a handle; a handle the table does not hold is left alone.
    void ReleaseHandle(uintptr_t nHandle);

    // Holds a reader made and opened elsewhere (a test's own reader) under no
    // file name, with one holder, and answers its handle; its last release
    // destroys it as any other's.
    uintptr_t Adopt(const std::shared_ptr<CRecFile>& pRecFile);

    // Number of readers held, replaced ones included (for tests and diagnostics).
    size_t Size();
    // Holders of one reader, 0 for a pointer the table does not hold.
    uint32_t HolderCount(CRecFile* pRecFile);

private:
    // Registers a freshly opened reader under name, or, when another thread
    // registered the same file under it meanwhile, hands that one out.
    CRecFile* Register(const std::string& name, const std::shared_ptr<CRecFile>& pOpened,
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
    // Every reader held, registered or replaced, by its handle.
    std::unordered_map<uintptr_t, std::weak_ptr<CRecFile>> m_readersByHandle;
    uintptr_t m_nNextHandle = 1;
};
