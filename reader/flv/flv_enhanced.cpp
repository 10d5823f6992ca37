#include "reader/flv/flv_enhanced.h"

#include <cstring>
#include <iterator>

#include "reader/flv/big_endian.h"
namespace {

constexpr size_t kFourCcSize = 4;
constexpr size_t kCompositionSize = 3;
// FFmpeg's video frame type of a command frame, which it passes over.
constexpr uint8_t kCommandFrame = 5;
// Sound format 9 with the flags of 16-bit stereo at 44 kHz: never changing,
// so that FFmpeg keeps every such tag in one stream.
constexpr uint8_t kExAudioByte = (FLV_SOUND_FORMAT_EX << 4) | 0x0F;

uint8_t VideoPacketType(uint8_t nFirstByte) { return nFirstByte & 0x0F; }
uint8_t VideoFrameType(uint8_t nFirstByte) { return (nFirstByte >> 4) & 0x07; }

// A multitrack tag names the packet type of its tracks only after the first
// byte: it is handed on, and the demuxer passes over one without a frame.
bool CarriesVideoFrame(uint8_t nFirstByte) {
    const auto type = static_cast<FlvExVideoPacketType>(VideoPacketType(nFirstByte));
    return VideoFrameType(nFirstByte) != kCommandFrame &&
           (type == FlvExVideoPacketType::SequenceStart || type == FlvExVideoPacketType::CodedFrames ||
            type == FlvExVideoPacketType::CodedFramesX || type == FlvExVideoPacketType::Multitrack);
}

// Multitrack: a byte of multitrack type and packet type, the FourCC of all
// tracks (unless each track names its own), then per track its FourCC (when
// each names its own), its id and, unless the tag holds one track only, its
// size. Only the first track is read: *pPacket gets its FourCC and packet
// type, and the track's bytes become the rest of the body.
constexpr uint8_t kOneTrack = 0;
constexpr uint8_t kManyTracksManyCodecs = 2;
constexpr size_t kTrackSizeSize = 3;

bool SplitFirstTrack(const uint8_t** ppBody, size_t* pSize, uint8_t nMultitrackType, FlvExPacket* pPacket) {
    const uint8_t* p = *ppBody;
    size_t n = *pSize;
    if (nMultitrackType > kManyTracksManyCodecs) return false;
    if (nMultitrackType == kManyTracksManyCodecs) {
        if (n < kFourCcSize) return false;
        pPacket->nFourCc = ReadBigEndian(p, kFourCcSize);
        p += kFourCcSize;
        n -= kFourCcSize;
    }
    if (n < 1) return false;
    ++p;  // the track id
    --n;
    if (nMultitrackType != kOneTrack) {
        if (n < kTrackSizeSize) return false;
        const size_t nTrack = ReadBigEndian(p, kTrackSizeSize);
        p += kTrackSizeSize;
        n -= kTrackSizeSize;
        if (nTrack > n) return false;
        n = nTrack;
    }
    *ppBody = p;
    *pSize = n;
    return true;
}

bool SplitMultitrack(const uint8_t* pBody, size_t nSize, FlvExPacket* pPacket) {
    if (pBody == nullptr || pPacket == nullptr || nSize < 1) return false;
    const uint8_t nMultitrackType = pBody[0] >> 4;
    pPacket->nPacketType = pBody[0] & 0x0F;
    ++pBody;
    --nSize;
    pPacket->nFourCc = 0;
    if (nMultitrackType != kManyTracksManyCodecs) {
        if (nSize < kFourCcSize) return false;
        pPacket->nFourCc = ReadBigEndian(pBody, kFourCcSize);
        pBody += kFourCcSize;
        nSize -= kFourCcSize;
    }
    if (!SplitFirstTrack(&pBody, &nSize, nMultitrackType, pPacket)) return false;
    pPacket->nCompositionOffset = 0;
    pPacket->pPayload = pBody;
    pPacket->nPayloadSize = nSize;
    return true;
}

bool SplitFourCc(const uint8_t* pBody, size_t nSize, FlvExPacket* pPacket) {
    if (pBody == nullptr || pPacket == nullptr || nSize < kFourCcSize) return false;
    pPacket->nFourCc = ReadBigEndian(pBody, kFourCcSize);
    pPacket->nCompositionOffset = 0;
    pPacket->pPayload = pBody + kFourCcSize;
    pPacket->nPayloadSize = nSize - kFourCcSize;
    return true;
}

// Takes a run of nCount parameter sets, each behind a 16-bit length.
bool TakeParameterSets(const uint8_t* pRecord, size_t nSize, size_t* pOffset, uint32_t nCount) {
    for (uint32_t i = 0; i < nCount; ++i) {
        if (*pOffset + 2 > nSize) return false;
        const size_t nLength = ReadBigEndian(pRecord + *pOffset, 2);
        *pOffset += 2;
        if (nLength == 0 || nLength > nSize - *pOffset) return false;
        *pOffset += nLength;
    }
    return true;
}

}  // namespace

bool CheckAvcConfigRecord(const uint8_t* pRecord, size_t nSize, int* pNalLengthSize) {
    constexpr size_t kFixedSize = 6;  // up to and including the SPS count
    if (pRecord == nullptr || nSize < kFixedSize || pRecord[0] != 1) return false;
    const int nLengthSize = (pRecord[4] & 0x03) + 1;
    const uint32_t nSpsCount = pRecord[5] & 0x1F;
    size_t nOffset = kFixedSize;
    if (nLengthSize == 3 || nSpsCount == 0 || !TakeParameterSets(pRecord, nSize, &nOffset, nSpsCount)) return false;
    if (nOffset >= nSize) return false;
    const uint32_t nPpsCount = pRecord[nOffset++];
    if (!TakeParameterSets(pRecord, nSize, &nOffset, nPpsCount)) return false;
    if (pNalLengthSize != nullptr) *pNalLengthSize = nLengthSize;
    return true;
}

int OpusHeadChannels(const uint8_t* pHead, size_t nSize) {
    constexpr size_t kHeadSize = 19;
    constexpr size_t kChannelOffset = 9;
    if (pHead == nullptr || nSize < kHeadSize || std::memcmp(pHead, "OpusHead", 8) != 0) return 2;
    const int nChannels = pHead[kChannelOffset];
    return nChannels > 0 ? nChannels : 2;
}

namespace {

// Reads the bits of a record from its first byte's highest on.
class CBitReader {
public:
    CBitReader(const uint8_t* pBytes, size_t nSize) : m_pBytes(pBytes), m_nBits(nSize * 8) {}
    bool Read(int nCount, uint32_t* pValue) {
        if (m_nAt + static_cast<size_t>(nCount) > m_nBits) return false;
        uint32_t value = 0;
        for (int i = 0; i < nCount; ++i, ++m_nAt)
            value = (value << 1) | ((m_pBytes[m_nAt / 8] >> (7 - m_nAt % 8)) & 1u);
        *pValue = value;
        return true;
    }

private:
    const uint8_t* m_pBytes;
    size_t m_nBits;
    size_t m_nAt = 0;
};

}  // namespace

bool ReadAacConfig(const uint8_t* pConfig, size_t nSize, int* pRate, int* pChannels) {
    static constexpr int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                     22050, 16000, 12000, 11025, 8000,  7350};
    constexpr uint32_t kEscapedObjectType = 31;
    constexpr uint32_t kExplicitRate = 15;
    constexpr uint32_t kMaxChannelConfig = 7;
    if (pConfig == nullptr || pRate == nullptr || pChannels == nullptr) return false;
    CBitReader bits(pConfig, nSize);
    uint32_t nObjectType = 0;
    uint32_t nIndex = 0;
    uint32_t nRate = 0;
    uint32_t nChannelConfig = 0;
    if (!bits.Read(5, &nObjectType)) return false;
    if (nObjectType == kEscapedObjectType && !bits.Read(6, &nObjectType)) return false;
    if (!bits.Read(4, &nIndex)) return false;
    if (nIndex == kExplicitRate) {
        if (!bits.Read(24, &nRate) || nRate == 0) return false;
    } else if (nIndex < std::size(kRates)) {
        nRate = static_cast<uint32_t>(kRates[nIndex]);
    } else {
        return false;
    }
    if (!bits.Read(4, &nChannelConfig) || nChannelConfig == 0 || nChannelConfig > kMaxChannelConfig) return false;
    *pRate = static_cast<int>(nRate);
    *pChannels = nChannelConfig == kMaxChannelConfig ? 8 : static_cast<int>(nChannelConfig);
    return true;
}

uint8_t RewriteEnhancedFirstByte(uint8_t nTagType, uint8_t nFirstByte) {
    if (nTagType == kFlvTagVideo && IsFlvExVideoByte(nFirstByte)) {
        const uint8_t nFrameType = CarriesVideoFrame(nFirstByte) ? VideoFrameType(nFirstByte) : kCommandFrame;
        return static_cast<uint8_t>((nFrameType << 4) | FLV_CODECID_EX_VIDEO);
    }
    if (nTagType == kFlvTagAudio && IsFlvExAudioByte(nFirstByte)) return kExAudioByte;
    return nFirstByte;
}

bool SplitFlvExVideoBody(uint8_t nFirstByte, const uint8_t* pBody, size_t nSize, FlvExPacket* pPacket) {
    if (!IsFlvExVideoByte(nFirstByte)) return false;
    constexpr auto kMultitrack = static_cast<uint8_t>(FlvExVideoPacketType::Multitrack);
    if (VideoPacketType(nFirstByte) == kMultitrack) {
        if (!SplitMultitrack(pBody, nSize, pPacket) || pPacket->nPacketType == kMultitrack) return false;
    } else {
        if (!SplitFourCc(pBody, nSize, pPacket)) return false;
        pPacket->nPacketType = VideoPacketType(nFirstByte);
    }
    pPacket->bKey = VideoFrameType(nFirstByte) == 1;
    if (pPacket->nPacketType != static_cast<uint8_t>(FlvExVideoPacketType::CodedFrames)) return true;
    if (pPacket->nPayloadSize < kCompositionSize) return false;
    pPacket->nCompositionOffset = SignExtend24(ReadBigEndian(pPacket->pPayload, kCompositionSize));
    pPacket->pPayload += kCompositionSize;
    pPacket->nPayloadSize -= kCompositionSize;
    return true;
}

bool SplitFlvExAudioBody(uint8_t nFirstByte, const uint8_t* pBody, size_t nSize, FlvExPacket* pPacket) {
    if (!IsFlvExAudioByte(nFirstByte)) return false;
    constexpr auto kMultitrack = static_cast<uint8_t>(FlvExAudioPacketType::Multitrack);
    pPacket->bKey = true;
    if ((nFirstByte & 0x0F) == kMultitrack) {
        return SplitMultitrack(pBody, nSize, pPacket) && pPacket->nPacketType != kMultitrack;
    }
    if (!SplitFourCc(pBody, nSize, pPacket)) return false;
    pPacket->nPacketType = nFirstByte & 0x0F;
    return true;
}
