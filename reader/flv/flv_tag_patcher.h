// Rewrites, in the bytes that FFmpeg's FLV demuxer reads, the first body
// byte of every enhanced tag (reader/flv/flv_enhanced.h), each byte in its place,
// so that FFmpeg 5.1 neither invents streams from the extended header nor
// misses its key frames. The bytes arrive in chunks at any position; the
// patcher follows the chain of tags from the FLV header through the chunks
// read one after the other, and finds it again after a seek: at a tag it
// walked lately, or at the first tag in the chunk whose trailer gives its
// size. Bytes of other containers are never touched.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "reader/flv/flv_tail.h"

class CFlvTagPatcher {
public:
    // Reads bytes of the input as they are in the file; answers how many.
    using ReadAtFn = std::function<size_t(int64_t nPosition, uint8_t* pBytes, size_t nBytes)>;

    explicit CFlvTagPatcher(ReadAtFn readAt) : m_readAt(std::move(readAt)) {}

    // A new input, or the same read again from its start.
    void Reset();
    // The bytes [nPosition, nPosition + nSize) as the demuxer is about to get
    // them.
    void Patch(int64_t nPosition, uint8_t* pBytes, size_t nSize);
    // Some tag was rewritten since the last reset.
    bool SawEnhancedTag() const { return m_bSawEnhanced; }

private:
    struct WalkedTag {
        int64_t nStart = -1;
        int64_t nEnd = -1;  // the next tag's start
        uint8_t nType = 0;
    };
    static constexpr size_t kWalkedTags = 64;

    void FindChain(int64_t nPosition, const uint8_t* pBytes, size_t nSize);
    void FindChainAtHeader(const uint8_t* pBytes, size_t nSize);
    bool FindWalkedTag(int64_t nPosition);
    bool IsCompleteTagAt(int64_t nPosition, const uint8_t* pBytes, size_t nSize, size_t nOffset);
    void Walk(int64_t nPosition, uint8_t* pBytes, size_t nSize);
    bool TakeHeader(int64_t nPosition, const uint8_t* pBytes, size_t nSize);
    void RewriteAt(int64_t nFirstByte, uint8_t nType, int64_t nPosition, uint8_t* pBytes, size_t nSize);

    ReadAtFn m_readAt;
    bool m_bFlv = false;
    bool m_bSawEnhanced = false;
    // Where the last chunk ended: the next one that starts there goes on
    // with the chain.
    int64_t m_nChunkEnd = -1;
    // The start of the next tag (-1: not known), and the bytes of its header
    // seen so far when the header straddles two chunks.
    int64_t m_nNextTag = -1;
    std::array<uint8_t, kFlvTagHeaderSize> m_header{};
    size_t m_nHeader = 0;
    // A first body byte that lies in a later chunk than its tag's header.
    int64_t m_nPendingByte = -1;
    uint8_t m_nPendingType = 0;
    // The tags walked lately, in a ring.
    std::array<WalkedTag, kWalkedTags> m_walked{};
    size_t m_nWalked = 0;
};
