// The process-wide table of open readers. Every opener of one file name
// shares one reader; the last release closes and destroys it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "reader/rec_file.h"
#include "support/mutex_lock.h"

struct CacheEntry {
    CRecFile* pRecFile;
    uint32_t nRefCount;
    uint64_t nCreateTick;  // milliseconds of the monotonic clock
};

class CRecFileCache {
public:
    CRecFileCache() = default;
    ~CRecFileCache();  // closes and destroys every reader still open
    CRecFileCache(const CRecFileCache&) = delete;
    CRecFileCache& operator=(const CRecFileCache&) = delete;

    // The one table, built by the library's static initialisation.
    static CRecFileCache& Instance();

    // Hands out the reader open under szFileName (rewound, count raised) or
    // opens a new one. *pError: 0 when reused, else the result of Open.
    CRecFile* CreateRecFile(const char* szFileName, int nChn, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3,
                            uint32_t* pError);
    void ReleaseRecFile(CRecFile* pRecFile);
    void RemoveRecFile(CRecFile* pRecFile);

    // Number of registered readers (for tests and diagnostics).
    size_t Size();

private:
    CMutexLock m_lock;
    std::map<std::string, CacheEntry> m_entriesByName;
    std::map<CRecFile*, std::string> m_namesByReader;
};
