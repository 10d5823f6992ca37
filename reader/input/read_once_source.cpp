/*
 * Wraps a source within a byte budget. Load and At read ranges into kept pieces. ReadAt copies
 * from a piece that holds the whole request, or else reads the source underneath. Every read
 * underneath counts against the budget, and pieces that meet end to start merge into one.
 */
#include "reader/input/read_once_source.h"

#include <algorithm>
#include <cstring>

// A read that would go past what is left is cut to it; none is left: an error.
int64_t CReadOnceSource::ReadUnderneath(int64_t nPosition, void* pBytes, size_t nBytes) {
    const uint64_t nLeft = BytesLeft();
    // With the budget spent, any read of a byte or more fails; a zero-byte read still passes
    // through.
    if (nLeft == 0 && nBytes > 0) return -1;
    ++m_nReads;
    const int64_t nRead = m_pSource->ReadAt(nPosition, pBytes, static_cast<size_t>(std::min<uint64_t>(nBytes, nLeft)));
    if (nRead > 0) m_nBytesRead += static_cast<uint64_t>(nRead);
    return nRead;
}

const CReadOnceSource::Piece* CReadOnceSource::PieceHolding(int64_t nPosition, int64_t nBytes) const {
    for (const Piece& piece : m_pieces) {
        // The test compares the offset with the length less nBytes: a piece at 100 of length 50
        // holds 20 bytes at 130, since 30 <= 30.
        if (nPosition >= piece.nFrom && nPosition - piece.nFrom <= piece.nLength - nBytes) return &piece;
    }
    return nullptr;
}

int64_t CReadOnceSource::ReadAt(int64_t nPosition, void* pBytes, size_t nBytes) {
    if (nPosition < 0 || (pBytes == nullptr && nBytes > 0)) return -1;
    // Past the size no piece holds anything, so the source underneath answers.
    if (nPosition >= m_nSize) return ReadUnderneath(nPosition, pBytes, nBytes);
    // Only the part before the size is looked for in the pieces, and that part is what a hit
    // returns.
    const int64_t nWithin = std::min(static_cast<int64_t>(nBytes), m_nSize - nPosition);
    if (const Piece* pPiece = PieceHolding(nPosition, nWithin)) {
        if (nWithin > 0)
            std::memcpy(pBytes, pPiece->pBytes.get() + (nPosition - pPiece->nFrom), static_cast<size_t>(nWithin));
        return nWithin;
    }
    // With no single piece holding it, the full request goes underneath, cut only by the budget.
    return ReadUnderneath(nPosition, pBytes, nBytes);
}

// A piece that ends where the new one begins grows by it, so that what
// spans both is still one piece.
bool CReadOnceSource::Load(int64_t nFrom, int64_t nTo) {
    nFrom = std::max<int64_t>(0, nFrom);
    nTo = std::min(nTo, m_nSize);
    if (nFrom >= nTo) return false;
    const int64_t nLength = nTo - nFrom;
    if (static_cast<uint64_t>(nLength) > BytesLeft()) return false;
    const auto before = std::find_if(m_pieces.begin(), m_pieces.end(),
                                     [nFrom](const Piece& piece) { return piece.nFrom + piece.nLength == nFrom; });
    const int64_t nKept = before != m_pieces.end() ? before->nLength : 0;
    // A piece [0, 65536) and a load of [65536, 70000) become one 70000-byte piece at 0. The old
    // bytes are copied in front only after the new read succeeds.
    Piece piece{nFrom - nKept, nKept + nLength,
                std::unique_ptr<uint8_t[]>(new uint8_t[static_cast<size_t>(nKept + nLength)])};
    if (ReadUnderneath(nFrom, piece.pBytes.get() + nKept, static_cast<size_t>(nLength)) != nLength) return false;
    if (nKept > 0) {
        std::memcpy(piece.pBytes.get(), before->pBytes.get(), static_cast<size_t>(nKept));
        m_pieces.erase(before);
    }
    m_pieces.push_back(std::move(piece));
    return true;
}

const uint8_t* CReadOnceSource::At(int64_t nPosition, size_t nBytes) {
    if (nPosition < 0 || nPosition > m_nSize || static_cast<int64_t>(nBytes) > m_nSize - nPosition) return nullptr;
    const Piece* pPiece = PieceHolding(nPosition, static_cast<int64_t>(nBytes));
    if (pPiece == nullptr) {
        if (!Load(nPosition, nPosition + std::max<int64_t>(kPieceBytes, static_cast<int64_t>(nBytes)))) return nullptr;
        pPiece = &m_pieces.back();
    }
    return pPiece->pBytes.get() + (nPosition - pPiece->nFrom);
}
