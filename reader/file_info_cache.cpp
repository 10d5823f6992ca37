/*
 * Keeps recording-file facts in one process-wide cache keyed by channel and name, valid only while
 * the file identity matches. Entries are listed most recently used first, with an index from key
 * to list position; Find and Store move what they touch to the front under the lock, so the back
 * is evicted first.
 */
#include "reader/file_info_cache.h"

#include <string>

namespace {

CFileInfoCache g_fileInfoCache;

}  // namespace

CFileInfoCache& CFileInfoCache::Instance() { return g_fileInfoCache; }

// Channel 3 and name "a.flv" give the key "3|a.flv".
std::string CFileInfoCache::KeyOf(const std::string& name, int nChn) { return std::to_string(nChn) + '|' + name; }

bool CFileInfoCache::Find(const std::string& name, int nChn, const platform::FileIdentity& identity,
                          RecFileFacts* pFacts) {
    CAutoLock lock(&m_lock);
    const auto found = m_byKey.find(KeyOf(name, nChn));
    // A changed identity is a miss, but the entry stays until Store replaces it.
    if (found == m_byKey.end() || found->second->identity != identity) return false;
    m_entries.splice(m_entries.begin(), m_entries, found->second);
    *pFacts = found->second->facts;
    // Only the returned copy has its read counters zeroed.
    pFacts->nBytesRead = 0;
    pFacts->nReads = 0;
    return true;
}

void CFileInfoCache::Store(const std::string& name, int nChn, const platform::FileIdentity& identity,
                           const RecFileFacts& facts) {
    // A capacity of zero stores nothing.
    if (m_nMaxEntries == 0) return;
    CAutoLock lock(&m_lock);
    std::string key = KeyOf(name, nChn);
    const auto found = m_byKey.find(key);
    if (found != m_byKey.end()) {
        found->second->identity = identity;
        found->second->facts = facts;
        m_entries.splice(m_entries.begin(), m_entries, found->second);
        return;
    }
    if (m_entries.size() >= m_nMaxEntries) {
        m_byKey.erase(m_entries.back().key);
        m_entries.pop_back();
    }
    m_entries.push_front(Entry{key, identity, facts});
    // Splicing keeps list iterators valid, so the index stays correct as entries move.
    m_byKey.emplace(std::move(key), m_entries.begin());
}

size_t CFileInfoCache::Size() {
    CAutoLock lock(&m_lock);
    return m_entries.size();
}
