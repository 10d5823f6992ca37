#include "reader/flv/flv_info_tags.h"

#include <algorithm>
#include <cstdlib>

#include "reader/flv/big_endian.h"
#include "reader/flv/flv_clock_joins.h"
#include "reader/flv/flv_format.h"
#include "reader/flv/flv_tail.h"

namespace {

constexpr uint8_t kAvcSequenceHeader = 0;
// Sound formats that the demuxer hands on tag by tag, without a parser
// that would regroup them: PCM, ADPCM, PCM little-endian, G.711 A-law and
// mu-law, AAC.
constexpr bool IsPlainSoundFormat(int nFormat) {
    return nFormat == 0 || nFormat == 1 || nFormat == 3 || nFormat == 7 || nFormat == 8 || nFormat == 10;
}
constexpr uint8_t kAacSequenceHeader = 0;
// Composition offsets beyond this make the demuxer drop the packet's times.
constexpr int64_t kMostCompositionMs = int64_t{15} * 60 * 1000;
// The most of a configuration record kept.
constexpr uint32_t kMostConfigBytes = 65536;

}  // namespace

FlvTagOutcome CFlvInfoTags::Read(int64_t nPosition, int64_t* pNext, FlvInfoPacket* pPacket) {
    const uint8_t* pHeader = m_pBytes->At(nPosition, kFlvTagHeaderSize);
    if (pHeader == nullptr || (pHeader[0] & 0xE0) != 0) return FlvTagOutcome::NotSure;
    const uint8_t nType = pHeader[0] & 0x1F;
    const uint32_t nSize = ReadBe24(pHeader + 1);
    const int64_t nDts = ReadBe24(pHeader + 4) | (int64_t{pHeader[7]} << 24);
    const int64_t nData = nPosition + static_cast<int64_t>(kFlvTagHeaderSize);
    const uint8_t* pTrailer = m_pBytes->At(nData + nSize, kFlvTrailerSize);
    // A trailer the demuxer does not take makes it resynchronise.
    if (pTrailer == nullptr || !IsFlvTrailerOf(ReadBe32(pTrailer), nSize)) return FlvTagOutcome::NotSure;
    *pNext = nData + nSize + static_cast<int64_t>(kFlvTrailerSize);
    if (nSize == 0) return FlvTagOutcome::NoPacket;
    switch (nType) {
        case kFlvTagScript:
            return nPosition == m_nFirstTag ? FlvTagOutcome::NoPacket : FlvTagOutcome::NotSure;
        case kFlvTagAudio:
            return ReadAudio(nData, nSize, nDts, pPacket);
        case kFlvTagVideo:
            return ReadVideo(nData, nSize, nDts, pPacket);
        default:
            return FlvTagOutcome::NotSure;
    }
}

FlvTagOutcome CFlvInfoTags::ReadVideo(int64_t nData, uint32_t nSize, int64_t nDts, FlvInfoPacket* pPacket) {
    const uint8_t* p = m_pBytes->At(nData, std::min(nSize, kFlvVideoPrefixSize));
    if (p == nullptr || (p[0] & kFlvVideoExtendedBit) != 0) return FlvTagOutcome::NotSure;
    const int nFrame = p[0] >> 4;
    // Command frames and tags of the first byte alone are passed over
    // before a stream is made for them.
    if (nFrame == kFlvFrameCommand || nSize == 1) return FlvTagOutcome::NoPacket;
    if ((p[0] & 0x0F) != kFlvCodecH264 || nFrame < kFlvFrameKey || nFrame > kFlvFrameGeneratedKey ||
        nSize < kFlvVideoPrefixSize) {
        return FlvTagOutcome::NotSure;
    }
    m_bVideoStream = true;
    const int64_t nCts = SignExtend24(ReadBe24(p + 2));
    if (std::llabs(nCts) > kMostCompositionMs) return FlvTagOutcome::NotSure;
    const uint32_t nBody = nSize - kFlvVideoPrefixSize;
    if (p[1] == kAvcSequenceHeader) {
        // The first one with a body becomes the stream's configuration.
        if (!m_avcConfig.empty() || nBody == 0) return FlvTagOutcome::NoPacket;
        if (nBody > kMostConfigBytes) return FlvTagOutcome::NotSure;
        const uint8_t* pConfig = m_pBytes->At(nData + kFlvVideoPrefixSize, nBody);
        if (pConfig == nullptr) return FlvTagOutcome::NotSure;
        m_avcConfig.assign(pConfig, pConfig + nBody);
        return FlvTagOutcome::NoPacket;
    }
    if (nBody == 0) return FlvTagOutcome::NoPacket;
    // A picture before the configuration: the demuxer's stream analysis
    // looks for the parameter sets in the picture itself and may fail on
    // it; the demuxer's opening answers for such a file.
    if (m_avcConfig.empty()) return FlvTagOutcome::NotSure;
    if (!TimesHoldStill(true, nDts)) return FlvTagOutcome::NotSure;
    pPacket->bVideo = true;
    pPacket->bKey = nFrame == kFlvFrameKey;
    pPacket->nPtsMs = nDts + nCts;
    pPacket->nDtsMs = nDts;
    return FlvTagOutcome::Packet;
}

FlvTagOutcome CFlvInfoTags::ReadAudio(int64_t nData, uint32_t nSize, int64_t nDts, FlvInfoPacket* pPacket) {
    const uint8_t* p = m_pBytes->At(nData, std::min<uint32_t>(nSize, 2));
    if (p == nullptr) return FlvTagOutcome::NotSure;
    if (nSize == 1) return FlvTagOutcome::NoPacket;
    const int nFormat = p[0] >> 4;
    // Another first byte could make another stream.
    if (!IsPlainSoundFormat(nFormat) || (m_nAudioFlags >= 0 && p[0] != m_nAudioFlags)) return FlvTagOutcome::NotSure;
    m_nAudioFlags = p[0];
    if (nFormat == kFlvSoundAac && (p[1] == kAacSequenceHeader || nSize == 2)) return FlvTagOutcome::NoPacket;
    if (!TimesHoldStill(false, nDts)) return FlvTagOutcome::NotSure;
    pPacket->bVideo = false;
    pPacket->bKey = true;
    pPacket->nPtsMs = nDts;
    pPacket->nDtsMs = nDts;
    return FlvTagOutcome::Packet;
}

// A stream whose time falls back as far as a step of its clock is one the
// demuxer's joins would move.
bool CFlvInfoTags::TimesHoldStill(bool bVideo, int64_t nDts) {
    int64_t& nLast = bVideo ? m_nLastVideoDts : m_nLastAudioDts;
    if (nLast >= 0 && nDts < nLast - CFlvClockJoins::kLeastStepBackMs) return false;
    nLast = std::max(nLast, nDts);
    return true;
}
