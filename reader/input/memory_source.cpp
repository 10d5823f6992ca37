/*
 * Serves reads by position from a held byte vector, copying only what lies before its end.
 */
#include "reader/input/memory_source.h"

#include <algorithm>
#include <cstring>

int64_t CMemorySource::ReadAt(int64_t nPosition, void* pBytes, size_t nBytes) {
    if (nPosition < 0 || (pBytes == nullptr && nBytes > 0)) return -1;
    const auto nSize = static_cast<int64_t>(m_bytes.size());
    // At or past the end the answer is 0, the end of the data, not an error.
    if (nPosition >= nSize) return 0;
    const size_t nCopied = std::min(nBytes, static_cast<size_t>(nSize - nPosition));
    if (nCopied > 0) std::memcpy(pBytes, m_bytes.data() + nPosition, nCopied);
    return static_cast<int64_t>(nCopied);
}
