// The information of recordings already opened for it, so that a host that
// shows the same day again and again does not read its files again. An
// entry serves a name while the file that the name names keeps the identity,
// size and modification time it had when it was read: a recording that grew,
// was replaced or was touched is read again, and one that is gone fails to
// open as before. Only recordings whose names give their start are kept:
// the start of any other comes from its modification time in the local time
// zone, which may have changed since. At most kMaxEntries are kept (about
// 7 MB: 560 bytes of information and a name each), the least recently used leaving first.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

#include "platform/platform.h"
#include "reader/rec_file_info_open.h"
#include "support/mutex_lock.h"

class CFileInfoCache {
public:
    static constexpr size_t kMaxEntries = 8192;

    explicit CFileInfoCache(size_t nMaxEntries = kMaxEntries) : m_nMaxEntries(nMaxEntries) {}
    CFileInfoCache(const CFileInfoCache&) = delete;
    CFileInfoCache& operator=(const CFileInfoCache&) = delete;

    // The one cache of the information opens.
    static CFileInfoCache& Instance();

    // Copies the information kept for the name and channel into *pFacts when
    // it was read from a file of this identity; false otherwise.
    bool Find(const std::string& name, int nChn, const platform::FileIdentity& identity, RecFileFacts* pFacts);
    // Keeps what an opening read from the file of this identity.
    void Store(const std::string& name, int nChn, const platform::FileIdentity& identity, const RecFileFacts& facts);
    size_t Size();

private:
    struct Entry {
        std::string key;
        platform::FileIdentity identity;
        RecFileFacts facts;
    };
    static std::string KeyOf(const std::string& name, int nChn);

    CMutexLock m_lock;
    const size_t m_nMaxEntries;
    std::list<Entry> m_entries;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_byKey;
};
