#include "reader/flv/flv_key_tag_walk.h"

#include <algorithm>
#include <array>

#include "reader/flv/big_endian.h"
#include "reader/flv/flv_format.h"
#include "reader/flv/flv_tail.h"
#include "reader/flv/rbsp_bits.h"

namespace {

// A tag's header and the first bytes of its data: the video header byte,
// the AVC/HEVC packet type and the composition time.
constexpr size_t kTagLookSize = kFlvTagHeaderSize + kFlvVideoPrefixSize;
constexpr int kNaluPacket = 1;
constexpr int kEndOfSequence = 2;
// The audio header's sound format that extended audio uses.
constexpr int kExtendedSoundFormat = 9;
// The first NAL unit of a picture: its length (taken as 4 bytes) and header.
constexpr size_t kFirstNalSize = 5;
// Bytes of a slice's head past its NAL header that hold first_mb_in_slice
// and slice_type of any picture size.
constexpr size_t kSliceHeadBytes = 8;
constexpr int kAvcNonIdrSlice = 1;
constexpr uint32_t kAvcISlice = 2;

// One tag as its first bytes show it.
struct TagLook {
    int nType = 0;
    uint32_t nDataSize = 0;
    bool bKey = false;      // a video key frame of an H.264 or H.265 picture
    bool bPicture = false;  // an H.264 or H.265 picture, whatever its flag
    int nCodec = -1;        // video only
    bool bFollow = false;   // the walk may pass over it
};

TagLook Look(const uint8_t* pTag) {
    TagLook look;
    look.nType = pTag[0];  // the filter (encryption) bit and the reserved bits make it unknown
    look.nDataSize = ReadBe24(pTag + 1);
    const uint8_t* pData = pTag + kFlvTagHeaderSize;
    // The stream id is passed over, as the demuxer passes over it.
    if (look.nDataSize == 0) return look;
    if (look.nType == kFlvTagScript) {
        look.bFollow = true;
    } else if (look.nType == kFlvTagAudio) {
        look.bFollow = (pData[0] >> 4) != kExtendedSoundFormat;
    } else if (look.nType == kFlvTagVideo && (pData[0] & kFlvVideoExtendedBit) == 0) {
        look.nCodec = pData[0] & 0x0F;
        const bool bPicturesCodec = look.nCodec == kFlvCodecH264 || look.nCodec == kFlvCodecH265;
        const bool bKeyType = (pData[0] >> 4) == kFlvFrameKey;
        // A key-flagged tag that is no picture (a sequence header, its end)
        // is one the demuxer may or may not give as a packet: not followed,
        // but for an end of sequence with nothing after its prefix (as
        // muxers end a file), which gives no packet at all.
        const bool bPicture = bPicturesCodec && look.nDataSize > kFlvVideoPrefixSize && pData[1] == kNaluPacket;
        const bool bEmptyEnd = bPicturesCodec && look.nDataSize == kFlvVideoPrefixSize && pData[1] == kEndOfSequence;
        look.bFollow = !bKeyType || bPicture || bEmptyEnd;
        look.bKey = bKeyType && bPicture;
        look.bPicture = bPicture;
    }
    return look;
}

// Reads through a window of the file, so that the small tags between two
// video tags (audio, script data) cost no read of their own. A walk forward
// reads the window from the bytes wanted on, a walk back up to them.
class WindowReader {
public:
    WindowReader(const FlvByteReader& readAt, bool bForward) : m_readAt(readAt), m_bForward(bForward) {}
    // Copies nBytes at nPosition; false when the file does not hold them.
    bool Read(int64_t nPosition, uint8_t* pBytes, size_t nBytes) {
        const int64_t nEnd = nPosition + static_cast<int64_t>(nBytes);
        const bool bHeld = nPosition >= m_nStart && nEnd <= m_nStart + m_nHeld;
        if (!bHeld) {
            m_nStart = m_bForward ? nPosition : std::max<int64_t>(0, nEnd - static_cast<int64_t>(kWindowSize));
            m_nHeld = static_cast<int64_t>(m_readAt(m_nStart, m_window.data(), m_window.size()));
            if (m_nStart + m_nHeld < nEnd) return false;
        }
        const uint8_t* pFrom = m_window.data() + (nPosition - m_nStart);
        std::copy(pFrom, pFrom + nBytes, pBytes);
        return true;
    }

private:
    // Enough for the audio and script tags that follow a video tag (a few
    // hundred bytes each); video tags lie further apart than any window, and
    // a larger one only costs the copy.
    static constexpr size_t kWindowSize = 1024;
    const FlvByteReader& m_readAt;
    bool m_bForward;
    std::array<uint8_t, kWindowSize> m_window{};
    int64_t m_nStart = 0;
    int64_t m_nHeld = 0;
};

// The walk's first tag: a video key frame that can be walked from.
bool IsKeyTagAt(const FlvByteReader& readAt, int64_t nFrom, int64_t nDataEnd, TagLook* pLook) {
    std::array<uint8_t, kTagLookSize> bytes{};
    if (nFrom < kFirstFlvTagPosition || nFrom + static_cast<int64_t>(kTagLookSize) > nDataEnd) return false;
    if (readAt(nFrom, bytes.data(), bytes.size()) != bytes.size()) return false;
    *pLook = Look(bytes.data());
    return pLook->nType == kFlvTagVideo && pLook->bKey;
}

// The tag may be passed over, or is the key frame looked for.
bool MayPass(const TagLook& tag, const TagLook& first) {
    return tag.bFollow && (tag.nType != kFlvTagVideo || tag.nCodec == first.nCodec);
}

// The head of the first slice of a non-IDR picture: FFmpeg's parser flags an
// I slice key when the stream keeps one reference frame, which the walk
// cannot see, so a slice passes only when it is read as a P or B slice (or a
// switching one). A head that cannot be read leaves the tag not passed over.
bool IsPlainSliceHead(WindowReader& window, int64_t nTag, uint32_t nLength) {
    std::array<uint8_t, kFirstNalSize + kSliceHeadBytes> head{};
    const size_t nBytes = std::min<size_t>(head.size(), kFirstNalSize + nLength - 1);
    if (!window.Read(nTag + static_cast<int64_t>(kTagLookSize), head.data(), nBytes)) return false;
    CBitReader bits(UnescapedPayload(head.data() + kFirstNalSize - 1, nBytes - (kFirstNalSize - 1)));
    bits.Ue();  // first_mb_in_slice
    const uint32_t nSliceType = bits.Ue();
    return bits.Ok() && nSliceType % 5 != kAvcISlice;
}

// A picture whose tag is not flagged key is passed over only when its first
// NAL unit is a slice of a picture that is no key frame. FFmpeg's parser
// flags a packet key by its IDR or IRAP slice (H.264 also by a recovery
// point), whatever the tag says, and those, like the parameter sets and an
// access unit delimiter, would come first. A first length that does not fit
// the tag (lengths of other than 4 bytes) leaves the tag not passed over.
bool IsPlainInterPicture(WindowReader& window, int64_t nTag, const TagLook& tag) {
    if (!tag.bPicture || tag.bKey) return true;
    if (tag.nDataSize < kFlvVideoPrefixSize + kFirstNalSize) return false;
    std::array<uint8_t, kFirstNalSize> nal{};
    if (!window.Read(nTag + static_cast<int64_t>(kTagLookSize), nal.data(), nal.size())) return false;
    const uint32_t nLength = ReadBe32(nal.data());
    if (nLength == 0 || nLength > tag.nDataSize - kFlvVideoPrefixSize - 4) return false;
    if (tag.nCodec == kFlvCodecH264) {
        const int nType = nal[4] & 0x1F;
        if (nType == kAvcNonIdrSlice) return IsPlainSliceHead(window, nTag, nLength);
        return nType >= 2 && nType <= 4;  // partitions of a slice, which the parser does not look into
    }
    return ((nal[4] >> 1) & 0x3F) <= 9;  // H.265: trailing, sub-layer and leading pictures
}

// The tag ends where the data does, its trailer agreeing with its size.
bool EndsCleanly(WindowReader& window, int64_t nTrailer, const TagLook& tag) {
    std::array<uint8_t, kFlvTrailerSize> trailer{};
    return window.Read(nTrailer, trailer.data(), trailer.size()) &&
           IsFlvTrailerOf(ReadBe32(trailer.data()), tag.nDataSize);
}

// The bytes read walking back: the trailer of a tag, then the next tag's
// first bytes and the length and header of its first NAL unit.
using BackBytes = std::array<uint8_t, kFlvTrailerSize + kTagLookSize + kFirstNalSize>;

// The tag whose trailer nTrailer ends just before nTag, the trailer taken
// each way the demuxer takes it: its position, with *pBytes from the trailer
// before it on and *pTag what they show; -1 when no tag there has the size
// the trailer names.
int64_t ReadTagBefore(WindowReader& window, int64_t nTag, uint32_t nTrailer, int64_t nDataEnd, BackBytes* pBytes,
                      TagLook* pTag) {
    FlvTagSizes sizes{};
    const int nSizes = FlvTagSizesOfTrailer(nTrailer, &sizes);
    for (size_t i = 0; i < static_cast<size_t>(nSizes); ++i) {
        const int64_t nPrevious = nTag - static_cast<int64_t>(kFlvTrailerSize) - sizes[i];
        if (nPrevious < kFirstFlvTagPosition) continue;
        const int64_t nRead = nPrevious - static_cast<int64_t>(kFlvTrailerSize);
        const size_t nBytes =
            nRead + static_cast<int64_t>(pBytes->size()) <= nDataEnd ? pBytes->size() : pBytes->size() - kFirstNalSize;
        if (!window.Read(nRead, pBytes->data(), nBytes)) return -1;
        *pTag = Look(pBytes->data() + kFlvTrailerSize);
        if (kFlvTagHeaderSize + pTag->nDataSize == sizes[i]) return nPrevious;
    }
    return -1;
}

}  // namespace

size_t CFlvWalkReader::Read(int64_t nPosition, uint8_t* pBytes, size_t nBytes) {
    const bool bHeld = m_nLastAt >= 0 && nPosition >= m_nLastAt &&
                       nPosition - m_nLastAt + static_cast<int64_t>(nBytes) <= static_cast<int64_t>(m_last.size());
    if (bHeld) {
        std::copy_n(m_last.begin() + (nPosition - m_nLastAt), nBytes, pBytes);
        return nBytes;
    }
    const size_t nRead = m_readAt(nPosition, pBytes, nBytes);
    m_last.assign(pBytes, pBytes + nRead);
    m_nLastAt = nPosition;
    return nRead;
}

void CFlvWalkReader::Forget() {
    m_last.clear();
    m_nLastAt = -1;
}

int64_t FindPreviousFlvKeyTag(const FlvByteReader& readAt, int64_t nFrom, int64_t nDataEnd) {
    TagLook first;
    if (!IsKeyTagAt(readAt, nFrom, nDataEnd, &first)) return -1;
    WindowReader window(readAt, false);
    BackBytes bytes{};
    // The size of the tag before, then that tag with the size of the one before it.
    if (!window.Read(nFrom - static_cast<int64_t>(kFlvTrailerSize), bytes.data(), kFlvTrailerSize)) return -1;
    uint32_t nTrailer = ReadBe32(bytes.data());
    int64_t nTag = nFrom;
    for (int n = 0; n < kMaxFlvTagsWalked; ++n) {
        TagLook tag;
        const int64_t nPrevious = ReadTagBefore(window, nTag, nTrailer, nDataEnd, &bytes, &tag);
        if (nPrevious < 0 || !MayPass(tag, first)) return -1;
        if (!IsPlainInterPicture(window, nPrevious, tag)) return -1;
        if (tag.bKey) return nPrevious;
        nTrailer = ReadBe32(bytes.data());
        nTag = nPrevious;
    }
    return -1;
}

int64_t FindNextFlvKeyTag(const FlvByteReader& readAt, int64_t nFrom, int64_t nDataEnd) {
    TagLook first;
    if (!IsKeyTagAt(readAt, nFrom, nDataEnd, &first)) return -1;
    WindowReader window(readAt, true);
    std::array<uint8_t, kFlvTrailerSize + kTagLookSize> bytes{};
    TagLook tag = first;
    int64_t nTag = nFrom;
    for (int n = 0; n < kMaxFlvTagsWalked; ++n) {
        // The trailer of this tag and the next tag's first bytes.
        const int64_t nTrailer = nTag + static_cast<int64_t>(kFlvTagHeaderSize + tag.nDataSize);
        const int64_t nNext = nTrailer + static_cast<int64_t>(kFlvTrailerSize);
        if (nNext == nDataEnd) return EndsCleanly(window, nTrailer, tag) ? kNoFlvKeyTag : -1;
        if (nNext + static_cast<int64_t>(kTagLookSize) > nDataEnd) return -1;
        if (!window.Read(nTrailer, bytes.data(), bytes.size())) return -1;
        if (!IsFlvTrailerOf(ReadBe32(bytes.data()), tag.nDataSize)) return -1;
        tag = Look(bytes.data() + kFlvTrailerSize);
        if (!MayPass(tag, first) || !IsPlainInterPicture(window, nNext, tag)) return -1;
        if (tag.bKey) return nNext;
        nTag = nNext;
    }
    return -1;
}
