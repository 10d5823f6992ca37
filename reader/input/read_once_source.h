// A recording's bytes read in a few large pieces and kept: the information
// opening looks at many small parts of a file (tag headers, trailers, the
// first bytes for the probes) and each costs no read of its own once the
// piece that holds it is in memory. The demuxer's opening, where the tags
// alone do not answer, reads through the same source, so the file is opened
// once and what was read is not read again.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "reader/input/input_source.h"

class CReadOnceSource : public CInputSource {
public:
    // Reads pSource, at most nMostBytes of it in all (the pieces kept and the
    // reads past them): a read beyond that fails, so that what an opening
    // through this source costs is bounded whatever the file holds.
    CReadOnceSource(std::unique_ptr<CInputSource> pSource, uint64_t nMostBytes)
        : m_pSource(std::move(pSource)), m_nSize(m_pSource->Size()), m_nMostBytes(nMostBytes) {}

    int64_t ReadAt(int64_t nPosition, void* pBytes, size_t nBytes) override;
    int64_t Size() const override { return m_nSize; }
    std::optional<platform::FileIdentity> Identity() const override { return m_pSource->Identity(); }
    void AllowWholeRead() override { m_nMostBytes = std::max<uint64_t>(m_nMostBytes, m_nBytesRead + SizeLeft()); }

    // Reads [nFrom, nTo) (within the size) as one piece and keeps it; false
    // when it cannot be read whole or is over what is left to read.
    bool Load(int64_t nFrom, int64_t nTo);
    // The nBytes at nPosition from a piece kept, else from a new piece of at
    // least kPieceBytes read there; nullptr past the size or the budget. The
    // bytes stay valid until the next Load or At (a piece may grow).
    const uint8_t* At(int64_t nPosition, size_t nBytes);

    // Reads made of the source underneath, and the bytes they gave.
    uint64_t Reads() const { return m_nReads; }
    uint64_t BytesRead() const { return m_nBytesRead; }

    static constexpr int64_t kPieceBytes = 65536;

private:
    struct Piece {
        int64_t nFrom;
        int64_t nLength;
        std::unique_ptr<uint8_t[]> pBytes;  // not cleared first: every byte is read into
    };

    const Piece* PieceHolding(int64_t nPosition, int64_t nBytes) const;
    int64_t ReadUnderneath(int64_t nPosition, void* pBytes, size_t nBytes);
    uint64_t BytesLeft() const { return m_nMostBytes - std::min(m_nMostBytes, m_nBytesRead); }
    uint64_t SizeLeft() const { return m_nSize > 0 ? static_cast<uint64_t>(m_nSize) : 0; }

    std::unique_ptr<CInputSource> m_pSource;
    int64_t m_nSize;
    uint64_t m_nMostBytes;
    uint64_t m_nReads = 0;
    uint64_t m_nBytesRead = 0;
    std::vector<Piece> m_pieces;
};
