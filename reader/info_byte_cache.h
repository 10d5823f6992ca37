// The bytes of a file that the information opening looks at, read in a few
// large pieces (its head and its tail, as a rule) so that the many small
// looks at tag headers cost no read of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "reader/input_source.h"

class CInfoByteCache {
public:
    // Reads pSource up to nEnd; at most nMostBytes in all.
    CInfoByteCache(CInputSource* pSource, int64_t nEnd, uint64_t nMostBytes)
        : m_pSource(pSource), m_nEnd(nEnd), m_nMostBytes(nMostBytes) {}

    // Reads [nFrom, nTo) (within the end) as one piece; false when it cannot
    // be read whole or is over the budget.
    bool Load(int64_t nFrom, int64_t nTo);
    // The nBytes at nPosition from a piece read, else from a new piece of at
    // least kPieceBytes read there; nullptr past the end or the budget.
    const uint8_t* At(int64_t nPosition, size_t nBytes);

    int64_t End() const { return m_nEnd; }
    uint64_t Reads() const { return m_nReads; }
    uint64_t BytesRead() const { return m_nBytesRead; }

    static constexpr int64_t kPieceBytes = 65536;

private:
    struct Piece {
        int64_t nFrom;
        std::vector<uint8_t> bytes;
    };

    CInputSource* m_pSource;
    int64_t m_nEnd;
    uint64_t m_nMostBytes;
    uint64_t m_nReads = 0;
    uint64_t m_nBytesRead = 0;
    std::vector<Piece> m_pieces;
};
