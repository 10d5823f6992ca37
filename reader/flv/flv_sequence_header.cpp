#include "reader/flv/flv_sequence_header.h"

#include <algorithm>
#include <array>

#include "reader/flv/big_endian.h"
#include "reader/flv/flv_format.h"

namespace {

constexpr uint8_t kSequenceHeaderPacket = 0;
// The enhanced video header: packet type in the low half of the first byte,
// then the FourCC; multitrack tags hold tracks of their own.
constexpr uint8_t kExMultitrackPacket = 6;
constexpr size_t kExFourCcSize = 4;

// A tag before another as its first bytes show it.
struct PreviousTag {
    int64_t nPosition = -1;
    uint8_t nType = 0;
    uint32_t nDataSize = 0;
    std::array<uint8_t, kFlvVideoPrefixSize> data{};  // its first bytes (fewer when it is shorter)
};

// The complete tag before the one at nTag: its size after it agrees with
// its header.
bool ReadPreviousTag(const FlvByteReader& readAt, int64_t nTag, PreviousTag* pTag) {
    std::array<uint8_t, kFlvTagHeaderSize + kFlvVideoPrefixSize> bytes{};
    const int64_t nTrailer = nTag - static_cast<int64_t>(kFlvTrailerSize);
    if (nTrailer < kFirstFlvTagPosition || readAt(nTrailer, bytes.data(), kFlvTrailerSize) != kFlvTrailerSize) {
        return false;
    }
    const uint32_t nTagSize = ReadBe32(bytes.data());
    const int64_t nPrevious = nTrailer - static_cast<int64_t>(nTagSize);
    if (nTagSize < kFlvTagHeaderSize + 1 || nPrevious < kFirstFlvTagPosition) return false;
    const size_t nLook = std::min<size_t>(bytes.size(), nTagSize);
    if (readAt(nPrevious, bytes.data(), nLook) != nLook) return false;
    pTag->nPosition = nPrevious;
    pTag->nType = bytes[0];
    pTag->nDataSize = ReadBe24(bytes.data() + 1);
    std::copy(bytes.begin() + kFlvTagHeaderSize, bytes.end(), pTag->data.begin());
    return pTag->nDataSize + kFlvTagHeaderSize == nTagSize;
}

enum class VideoTagKind { Header, Other, Unknown };

VideoTagKind KindOf(const PreviousTag& tag, const FlvHeaderKind& kind) {
    if (tag.nDataSize < kFlvVideoPrefixSize) return VideoTagKind::Other;
    const uint8_t nFirst = tag.data[0];
    if ((nFirst & kFlvVideoExtendedBit) == 0) {
        const bool bHeader = kind.nFourCc == 0 && (nFirst & 0x0F) == kind.nCodec && (nFirst >> 4) != kFlvFrameCommand &&
                             tag.data[1] == kSequenceHeaderPacket;
        return bHeader ? VideoTagKind::Header : VideoTagKind::Other;
    }
    const uint8_t nPacketType = nFirst & 0x0F;
    if (nPacketType == kExMultitrackPacket) return VideoTagKind::Unknown;
    const bool bHeader =
        kind.nFourCc != 0 && nPacketType == kSequenceHeaderPacket && ReadBe32(tag.data.data() + 1) == kind.nFourCc;
    return bHeader ? VideoTagKind::Header : VideoTagKind::Other;
}

// The record of the header tag: its data after the video prefix (the first
// byte and the packet type and time, or the FourCC).
bool ReadRecord(const FlvByteReader& readAt, const PreviousTag& tag, size_t nMaxRecord, std::vector<uint8_t>* pRecord) {
    static_assert(kFlvVideoPrefixSize == 1 + kExFourCcSize, "both prefixes take five bytes");
    const size_t nSize = tag.nDataSize - kFlvVideoPrefixSize;
    if (nSize == 0 || nSize > nMaxRecord) return false;
    pRecord->resize(nSize);
    const int64_t nAt = tag.nPosition + static_cast<int64_t>(kFlvTagHeaderSize + kFlvVideoPrefixSize);
    return readAt(nAt, pRecord->data(), nSize) == nSize;
}

// Reads through a window that ends where the bytes wanted end, so that a
// walk back reads several tags with one read. 32 KiB holds a few pictures
// of a recorder's sub-stream with their audio: a walk of 512 tags over a
// 1 Mbit/s recording read 30 to 50 times (90 to 100 times with 4 KiB
// windows, for about the same bytes).
class CBackwardWindow {
public:
    explicit CBackwardWindow(const FlvByteReader& readAt) : m_readAt(readAt) {}
    size_t Read(int64_t nPosition, uint8_t* pBytes, size_t nBytes) {
        const int64_t nEnd = nPosition + static_cast<int64_t>(nBytes);
        if (nBytes > kWindowSize || nPosition < 0) return m_readAt(nPosition, pBytes, nBytes);
        if (nPosition < m_nStart || nEnd > m_nStart + m_nHeld) {
            m_nStart = std::max<int64_t>(0, nEnd - static_cast<int64_t>(kWindowSize));
            m_nHeld = static_cast<int64_t>(m_readAt(m_nStart, m_window.data(), m_window.size()));
        }
        const int64_t nHeld = std::min(nEnd, m_nStart + m_nHeld) - nPosition;
        if (nHeld <= 0) return 0;
        std::copy_n(m_window.data() + (nPosition - m_nStart), nHeld, pBytes);
        return static_cast<size_t>(nHeld);
    }

private:
    static constexpr size_t kWindowSize = 32768;
    const FlvByteReader& m_readAt;
    std::vector<uint8_t> m_window = std::vector<uint8_t>(kWindowSize);
    int64_t m_nStart = 0;
    int64_t m_nHeld = 0;
};

}  // namespace

bool FlvSequenceHeaderBefore(const FlvByteReader& readAt, int64_t nPacketTag, const FlvHeaderKind& kind,
                             const uint8_t* pRecord, size_t nSize) {
    if (pRecord == nullptr || nSize == 0) return false;
    PreviousTag tag;
    int64_t nTag = nPacketTag;
    for (int n = 0; n <= kMaxTagsBeforeSequenceHeader; ++n) {
        if (!ReadPreviousTag(readAt, nTag, &tag)) return false;
        if (tag.nType == kFlvTagVideo) {
            std::vector<uint8_t> record;
            return KindOf(tag, kind) == VideoTagKind::Header && ReadRecord(readAt, tag, nSize, &record) &&
                   std::equal(record.begin(), record.end(), pRecord, pRecord + nSize);
        }
        if (tag.nType != kFlvTagAudio && tag.nType != kFlvTagScript) return false;
        nTag = tag.nPosition;
    }
    return false;
}

FlvHeaderWalk WalkBackToSequenceHeader(const FlvByteReader& readAt, int64_t nPacketTag, const FlvHeaderKind& kind,
                                       int nMaxTags, size_t nMaxRecord, const std::function<bool(int64_t)>& bKnown,
                                       int64_t* pReached, std::vector<uint8_t>* pRecord) {
    CBackwardWindow window(readAt);
    const FlvByteReader readBack = [&window](int64_t nPosition, uint8_t* pBytes, size_t nBytes) {
        return window.Read(nPosition, pBytes, nBytes);
    };
    PreviousTag tag;
    int64_t nTag = nPacketTag;
    *pReached = nPacketTag;
    for (int n = 0; n < nMaxTags; ++n) {
        if (!ReadPreviousTag(readBack, nTag, &tag)) return FlvHeaderWalk::Unsure;
        if (bKnown(tag.nPosition)) {
            *pReached = tag.nPosition;
            return FlvHeaderWalk::Reached;
        }
        const bool bVideo = tag.nType == kFlvTagVideo;
        const VideoTagKind found = bVideo ? KindOf(tag, kind) : VideoTagKind::Other;
        const bool bOther = tag.nType == kFlvTagAudio || tag.nType == kFlvTagScript;
        if ((!bVideo && !bOther) || found == VideoTagKind::Unknown) return FlvHeaderWalk::Unsure;
        *pReached = tag.nPosition;
        if (found == VideoTagKind::Header) {
            return ReadRecord(readAt, tag, nMaxRecord, pRecord) ? FlvHeaderWalk::Found : FlvHeaderWalk::Unsure;
        }
        nTag = tag.nPosition;
    }
    return FlvHeaderWalk::Unsure;
}
