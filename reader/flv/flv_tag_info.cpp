#include "reader/flv/flv_tag_info.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "reader/container_probe.h"
#include "reader/flv/avc_picture_size.h"
#include "reader/flv/big_endian.h"
#include "reader/flv/flv_format.h"
#include "reader/flv/flv_info_tags.h"
#include "reader/flv/flv_metadata.h"
#include "reader/flv/flv_tail.h"
#include "reader/media_span.h"
#include "reader/rec_file.h"
#include "reader/recording_times.h"

extern "C" {
#include <libavutil/rational.h>
}

namespace {

constexpr auto kFlvHeaderBytes = static_cast<int64_t>(kFlvHeaderSize);
constexpr auto kFirstTag = static_cast<int64_t>(kFlvFirstTag);
constexpr uint8_t kHasAudio = 0x04;
// A script tag the demuxer reads as metadata is longer than this.
constexpr uint32_t kLeastMetadataBytes = 18;
// The first packets the demuxer's information opening reads at most.
constexpr int kMostFirstPackets = 64;
// A file this large whose last block is zeros has its data end searched for.
constexpr int64_t kZeroTailCheckSize = int64_t{2} * 65536;
constexpr int64_t kZeroBlock = 4096;
// Video and audio as the packet times are filed in the span.
constexpr int kVideoStream = 0;
constexpr int kAudioStream = 1;
constexpr int64_t kUsPerMs = 1000;
constexpr int64_t kNoTime = std::numeric_limits<int64_t>::min();

// What the first packets tell, as the demuxer's stream analysis of them.
struct FirstPackets {
    int64_t nVideoStartMs = kNoTime;
    int64_t nAudioStartMs = kNoTime;
    bool bPictureSize = false;
};

class CFlvTagInfo {
public:
    CFlvTagInfo(CReadOnceSource* pBytes, const std::string& path) : m_bytes(*pBytes), m_path(path) {}

    bool Read(const char* szFileName, int nChn, OpenFileInfo* pInfo);

private:
    bool ReadHeaderAndMetadata();
    bool ReadFirstPackets();
    bool FirstPacketsTellAll() const;
    bool ReadStatedDuration(int64_t* pStatedUs);
    bool ReadDurationFromLastTag(int64_t* pDurationUs);
    bool MeasureTail(int64_t nStatedUs, CMediaSpan* pFound, int64_t* pFoundFrom);
    bool ReadTagRun(int64_t nFrom, CMediaSpan* pSpan);
    bool ReadHeadVideo(int64_t nTailFrom, CMediaSpan* pHead);

    CReadOnceSource& m_bytes;
    std::string m_path;
    CFlvInfoTags m_tags{&m_bytes, kFirstTag};
    uint8_t m_nHeaderFlags = 0;
    bool m_bStatesRate = false;
    FlvStatedMetadata m_metadata;
    AVRational m_statedRate{0, 1};
    FirstPackets m_first;
};

bool CFlvTagInfo::ReadHeaderAndMetadata() {
    const uint8_t* pHead = m_bytes.At(0, kFirstTag);
    if (pHead == nullptr || ReadBe32(pHead + 5) != kFlvHeaderBytes || ReadBe32(pHead + kFlvHeaderBytes) != 0) {
        return false;
    }
    const auto nProbe = static_cast<size_t>(std::min<int64_t>(m_bytes.Size(), kContainerProbeBytes));
    const uint8_t* pProbe = m_bytes.At(0, nProbe);
    const AVInputFormat* pFormat = pProbe != nullptr ? SureFlvContainer(pProbe, nProbe, m_path.c_str()) : nullptr;
    if (pFormat == nullptr || std::strcmp(pFormat->name, "flv") != 0) return false;
    m_nHeaderFlags = pHead[4];
    m_bStatesRate = FlvHeadStatesFrameRate(pProbe, nProbe);
    // The first tag: onMetaData at time 0, which the demuxer reads and passes
    // over.
    const uint8_t* pTag = m_bytes.At(kFirstTag, kFlvTagHeaderSize);
    if (pTag == nullptr || pTag[0] != kFlvTagScript || ReadBe32(pTag + 4) != 0) return false;
    const uint32_t nSize = ReadBe24(pTag + 1);
    if (nSize <= kLeastMetadataBytes) return false;
    const uint8_t* pBody = m_bytes.At(kFirstTag + static_cast<int64_t>(kFlvTagHeaderSize), nSize);
    if (pBody == nullptr || !ReadFlvOnMetaData(pBody, nSize, &m_metadata) || m_metadata.bIndexOrStream) return false;
    if (!m_metadata.bFrameRate) return false;
    m_statedRate = av_d2q(m_metadata.dFrameRate, 1000);
    return m_statedRate.num > 0 && m_statedRate.den > 0;
}

// The packets from the first tag on until each stream that the demuxer has
// made, and the audio stream the header announces, has its first time and
// the video its picture size (from a key frame after the configuration).
bool CFlvTagInfo::ReadFirstPackets() {
    AvcPictureSize size;
    int64_t nPosition = kFirstTag;
    for (int nPackets = 0; nPackets < kMostFirstPackets && nPosition < m_bytes.Size();) {
        FlvInfoPacket packet;
        const FlvTagOutcome outcome = m_tags.Read(nPosition, &nPosition, &packet);
        if (outcome == FlvTagOutcome::NotSure) return false;
        if (outcome == FlvTagOutcome::NoPacket) continue;
        ++nPackets;
        int64_t& nStart = packet.bVideo ? m_first.nVideoStartMs : m_first.nAudioStartMs;
        if (nStart == kNoTime) nStart = packet.nPtsMs;
        if (packet.bVideo && packet.bKey && !m_first.bPictureSize) {
            const auto& config = m_tags.AvcConfig();
            m_first.bPictureSize = ReadAvcPictureSize(config.data(), config.size(), &size);
        }
        if (FirstPacketsTellAll()) return true;
    }
    return false;
}

bool CFlvTagInfo::FirstPacketsTellAll() const {
    const bool bVideo = m_tags.HasVideoStream() && m_first.nVideoStartMs != kNoTime && m_first.bPictureSize;
    const bool bAudioKnown = !m_tags.HasAudioStream() || m_first.nAudioStartMs != kNoTime;
    const bool bAudioAnnounced = (m_nHeaderFlags & kHasAudio) != 0;
    return bVideo && bAudioKnown && (!bAudioAnnounced || m_tags.HasAudioStream());
}

// The duration the metadata states, else the time of the last tag whose
// time is not 0 (the demuxer looks from the end for it), as the
// demuxer's duration of the file; 0 when none.
bool CFlvTagInfo::ReadStatedDuration(int64_t* pStatedUs) {
    int64_t nUs = 0;
    if (m_metadata.bDuration) {
        const double dUs = m_metadata.dDuration * 1000000.0;
        if (!(std::fabs(dUs) < 9.0e18)) return false;
        nUs = static_cast<int64_t>(dUs);
    }
    if (nUs == 0 && !ReadDurationFromLastTag(&nUs)) return false;
    const bool bUsable = nUs > 0 && nUs / 1000 <= std::numeric_limits<int32_t>::max();
    *pStatedUs = bUsable ? nUs : 0;
    return true;
}

bool CFlvTagInfo::ReadDurationFromLastTag(int64_t* pDurationUs) {
    int64_t nEnd = m_bytes.Size();
    for (;;) {
        const uint8_t* pTrailer = m_bytes.At(nEnd - 4, 4);
        if (pTrailer == nullptr) return false;
        const auto nSize = static_cast<int32_t>(ReadBe32(pTrailer));
        if (nSize <= 0 || nSize >= nEnd) return true;
        const uint8_t* pTag = m_bytes.At(nEnd - 3 - nSize, 7);
        if (pTag == nullptr) return false;
        if (static_cast<int64_t>(nSize) != int64_t{ReadBe24(pTag)} + 11) return true;
        const uint32_t nTime = ReadBe24(pTag + 3) | (uint32_t{pTag[6]} << 24);
        if (nTime != 0) {
            *pDurationUs = int64_t{nTime} * kUsPerMs;
            return true;
        }
        if (nEnd < 8 || nEnd - 8 < nSize) return true;
        nEnd -= nSize + 4;
    }
}

// The packets of the tags from nFrom to the end of the data.
bool CFlvTagInfo::ReadTagRun(int64_t nFrom, CMediaSpan* pSpan) {
    m_tags.BeginRun();
    for (int64_t nPosition = nFrom; nPosition < m_bytes.Size();) {
        FlvInfoPacket packet;
        const FlvTagOutcome outcome = m_tags.Read(nPosition, &nPosition, &packet);
        if (outcome == FlvTagOutcome::NotSure) return false;
        if (outcome == FlvTagOutcome::Packet) {
            pSpan->AddPacket(packet.bVideo ? kVideoStream : kAudioStream, packet.bVideo, packet.nPtsMs * kUsPerMs, 0,
                             packet.nDtsMs * kUsPerMs);
        }
    }
    return true;
}

static_assert(CRecordingTimes::RateHeadBytes() <= kFlvInfoHeadBytes, "the head whose packets tell the rate is read");

// The video packets of the tags that lie whole within the head and before
// the end's first tag, as the duration reader takes them from the demuxer:
// bytes the head's read holds.
bool CFlvTagInfo::ReadHeadVideo(int64_t nTailFrom, CMediaSpan* pHead) {
    const int64_t nEnd = CRecordingTimes::RateHeadEnd(nTailFrom);
    // Read afresh from the first tag: the reader of the first packets and the
    // tail has gone past them, and would take the head's times for a clock
    // that stepped back.
    CFlvInfoTags tags{&m_bytes, kFirstTag};
    for (int64_t nPosition = kFirstTag; nPosition + static_cast<int64_t>(kFlvTagHeaderSize) <= nEnd;) {
        const uint8_t* pHeader = m_bytes.At(nPosition, kFlvTagHeaderSize);
        if (pHeader == nullptr) return false;
        const int64_t nTagEnd = nPosition + static_cast<int64_t>(kFlvTagHeaderSize) + ReadBe24(pHeader + 1) +
                                static_cast<int64_t>(kFlvTrailerSize);
        if (nTagEnd > nEnd) break;
        FlvInfoPacket packet;
        const FlvTagOutcome outcome = tags.Read(nPosition, &nPosition, &packet);
        if (outcome == FlvTagOutcome::NotSure) return false;
        if (outcome == FlvTagOutcome::Packet && packet.bVideo) {
            pHead->AddPacket(kVideoStream, true, packet.nPtsMs * kUsPerMs, 0, packet.nDtsMs * kUsPerMs);
        }
    }
    return true;
}

// The last packets, from growing pieces of the end, each entered at the
// first of its last complete tags: as the duration reader does it through
// the demuxer.
bool CFlvTagInfo::MeasureTail(int64_t nStatedUs, CMediaSpan* pFound, int64_t* pFoundFrom) {
    int64_t nFirstUs = m_first.nVideoStartMs * kUsPerMs;
    // The first packets may have ended before any audio packet came.
    const bool bAudioStart = m_tags.HasAudioStream() && m_first.nAudioStartMs != kNoTime;
    const int64_t nAudioFirstUs = bAudioStart ? m_first.nAudioStartMs * kUsPerMs : nFirstUs;
    if (bAudioStart && CMediaSpan::ClocksAgree(nAudioFirstUs, nFirstUs)) {
        nFirstUs = std::min(nFirstUs, nAudioFirstUs);
    }
    const int64_t nEnd = m_bytes.Size();
    CRecordingTimes::TailQuestion question;
    question.bFlv = true;
    question.bFlvStatesRate = m_bStatesRate;
    question.nVideoStream = kVideoStream;
    question.nAudioStream = m_tags.HasAudioStream() ? kAudioStream : -1;
    question.nStatedUs = nStatedUs;
    question.nFileSize = nEnd;
    using Step = CRecordingTimes::TailStep;
    const auto enter = [&](int64_t, int64_t* pFrom) {
        const uint8_t* pTail = m_bytes.At(*pFrom, static_cast<size_t>(nEnd - *pFrom));
        if (pTail == nullptr) return Step::GiveUp;
        const int64_t nOffset = FindFlvTagRunStart(pTail, static_cast<size_t>(nEnd - *pFrom));
        if (nOffset < 0) return Step::NoEntry;
        *pFrom += nOffset;
        return Step::Read;
    };
    const auto read = [&](int64_t nFrom, CMediaSpan* pTail) {
        return ReadTagRun(nFrom, pTail) ? Step::Read : Step::GiveUp;
    };
    if (!CRecordingTimes::ReadTailWindows(question, nFirstUs, enter, read, pFound, pFoundFrom)) return false;
    if (!pFound->HasPackets()) return false;
    pFound->NoteStart(nFirstUs);
    return true;
}

bool CFlvTagInfo::Read(const char* szFileName, int nChn, OpenFileInfo* pInfo) {
    if (!ReadHeaderAndMetadata() || !ReadFirstPackets()) return false;
    int64_t nStatedUs = 0;
    CMediaSpan span;
    const bool bAudioFirst = m_tags.HasAudioStream();
    int64_t nTailFrom = 0;
    if (!ReadStatedDuration(&nStatedUs) || !MeasureTail(nStatedUs, &span, &nTailFrom)) return false;
    // Where the clock may step back, only the demuxer's reading of every
    // packet tells the duration; an audio stream that only the end shows
    // may start before the first packets, which the stream analysis sees.
    if (MayStepBack(nStatedUs, span) || (!bAudioFirst && m_tags.HasAudioStream())) return false;
    CMediaSpan head;
    if (!ReadHeadVideo(nTailFrom, &head)) return false;
    CRecordingTimes times;
    const double dStatedRate = av_q2d(m_statedRate);
    times.NotePacketRate(span, head, CRecordingTimes::HeadAndTailHoldAll(nTailFrom), dStatedRate);
    const double dRate = times.PacketRate() > 0.0 ? times.PacketRate() : dStatedRate;
    // Outside the plausible rates the stream analysis has the last word.
    if (CRecordingTimes::IsImplausibleRate(dRate)) return false;

    OpenFileInfo info{};
    info.nDuration = ReportedDurationMs(nStatedUs, span);
    info.nChn = nChn;
    info.dFrameRate = UsableFrameRate(dRate);
    info.nStartTime = 0;
    info.bNameParsed = 0;
    info.nEndTime = static_cast<uint64_t>(static_cast<int64_t>(info.nDuration) * 1000);
    CRecordingTimes::FindStartTime(szFileName, m_first.nVideoStartMs * kUsPerMs, &info);
    *pInfo = info;
    return true;
}

// The file's data must end where the file does: a tail of zeros (a
// recorder's preallocated file) is searched for by the demuxer's input.
bool EndsInData(CReadOnceSource* pBytes) {
    if (pBytes->Size() < kZeroTailCheckSize) return true;
    const uint8_t* pLast = pBytes->At(pBytes->Size() - kZeroBlock, kZeroBlock);
    return pLast != nullptr && std::any_of(pLast, pLast + kZeroBlock, [](uint8_t b) { return b != 0; });
}

}  // namespace

FlvTagInfoAnswer ReadFlvInfoFromTags(CReadOnceSource* pSource, const char* szFileName, int nChn, OpenFileInfo* pInfo) {
    if (pSource == nullptr || szFileName == nullptr || pInfo == nullptr) return FlvTagInfoAnswer::NotSure;
    const int64_t nSize = pSource->Size();
    if (nSize <= kFirstTag) return FlvTagInfoAnswer::NotSure;
    // The head in one read; the tail in one more once the head has shown an
    // FLV file. A file too small to hold both apart is read as its first
    // bytes, which tell whether it is FLV at all, and then the rest.
    const bool bSmall = nSize <= kFlvInfoHeadBytes + kFlvInfoTailBytes;
    const int64_t nHead = std::min(nSize, bSmall ? kFlvInfoSmallHeadBytes : kFlvInfoHeadBytes);
    if (!pSource->Load(0, nHead)) return FlvTagInfoAnswer::NotSure;
    const uint8_t* pSignature = pSource->At(0, 3);
    if (pSignature == nullptr || pSignature[0] != 'F' || pSignature[1] != 'L' || pSignature[2] != 'V') {
        return FlvTagInfoAnswer::NotSure;
    }
    const int64_t nTailFrom = bSmall ? nHead : nSize - kFlvInfoTailBytes;
    if (nTailFrom < nSize && !pSource->Load(nTailFrom, nSize)) return FlvTagInfoAnswer::NotSure;
    if (!EndsInData(pSource)) return FlvTagInfoAnswer::NotSure;
    OpenFileInfo info{};
    CFlvTagInfo reader(pSource, platform::NativePath(szFileName));
    if (!reader.Read(szFileName, nChn, &info)) return FlvTagInfoAnswer::NotSure;
    *pInfo = info;
    return FlvTagInfoAnswer::Answered;
}
