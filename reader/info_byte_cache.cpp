/*
 * Keeps whole pieces of a source read within a byte budget and answers small lookups from them. At
 * reads a new piece only when no kept piece holds the whole range asked for.
 */
#include "reader/info_byte_cache.h"

#include <algorithm>

bool CInfoByteCache::Load(int64_t nFrom, int64_t nTo) {
    nFrom = std::max<int64_t>(0, nFrom);
    nTo = std::min(nTo, m_nEnd);
    if (nFrom >= nTo) return false;
    const auto nBytes = static_cast<uint64_t>(nTo - nFrom);
    // This is the budget left, held at zero once reads reach it. A short read still counts against
    // it, even though its piece is not kept.
    if (nBytes > m_nMostBytes - std::min(m_nMostBytes, m_nBytesRead)) return false;
    Piece piece{nFrom, std::vector<uint8_t>(static_cast<size_t>(nBytes))};
    ++m_nReads;
    const int64_t nRead = m_pSource->ReadAt(nFrom, piece.bytes.data(), piece.bytes.size());
    if (nRead > 0) m_nBytesRead += static_cast<uint64_t>(nRead);
    if (nRead != static_cast<int64_t>(nBytes)) return false;
    m_pieces.push_back(std::move(piece));
    return true;
}

const uint8_t* CInfoByteCache::At(int64_t nPosition, size_t nBytes) {
    if (nPosition < 0 || nPosition > m_nEnd || static_cast<int64_t>(nBytes) > m_nEnd - nPosition) return nullptr;
    const auto holds = [&](const Piece& piece) {
        return nPosition >= piece.nFrom &&
               nPosition - piece.nFrom + static_cast<int64_t>(nBytes) <= static_cast<int64_t>(piece.bytes.size());
    };
    auto found = std::find_if(m_pieces.begin(), m_pieces.end(), holds);
    if (found == m_pieces.end()) {
        // A miss reads at least kPieceBytes from nPosition, and Load cuts that at the end: 100
        // bytes before the end, a 16-byte look reads a 100-byte piece.
        if (!Load(nPosition, nPosition + std::max<int64_t>(kPieceBytes, static_cast<int64_t>(nBytes)))) return nullptr;
        found = m_pieces.end() - 1;
    }
    return found->bytes.data() + (nPosition - found->nFrom);
}
