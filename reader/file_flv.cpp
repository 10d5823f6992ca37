// Opening a recording: streams, filter, decoders, resampler, duration and the
// start time and channel of the recording.
#include "reader/file_flv.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/platform.h"
#include "reader/flv_tail.h"
#include "reader/media_span.h"
#include "support/rec_file_name.h"

namespace {

// Stream times above this (2001-09-09) are taken as absolute times since 1970.
constexpr int64_t kAbsoluteTimeThresholdUs = 1000000000000000LL;
// Microseconds between 1601-01-01 and 1970-01-01.
constexpr uint64_t kFileTimeEpochUs = 11644473600000000ULL;
// FLV times wrapped past 2^32 ms lie at most that far below zero; a damaged
// file's first time below this is not taken as its origin beyond it.
constexpr int64_t kMostNegativeOriginUs = -(int64_t{1} << 40);
// A container duration below this is measured from the packets instead
// (containers that are not read from byte positions).
constexpr int64_t kTrustedDurationUs = 3001000;
// The end of the file read for the time of its last packets, and how that
// piece grows while it holds no audio or video packet.
constexpr int64_t kFirstTailWindow = 16384;
constexpr int64_t kTailWindowGrowth = 4;
// The most of an FLV file's end held in memory to find its last complete
// tags; a file with none there is read from its start instead.
constexpr int64_t kMostFlvTailWindow = int64_t{8} << 20;
// The video packets of the end of the file that tell their own frame rate,
// and how far the stated rate may be from it before the packets' rate wins.
constexpr size_t kMinPacketsForRate = 8;
constexpr size_t kMinPacketsForUnevenRate = 32;
constexpr double kRateDisagreement = 0.25;
// When the end shows too few video packets for their rate, a clip up to
// kClipSize is read whole, and the end of an FLV file whose rate is FFmpeg's
// estimate up to kMostRateWindow; other files keep to the piece of their end
// that showed audio or video.
constexpr int64_t kClipSize = int64_t{256} << 10;
constexpr int64_t kMostRateWindow = int64_t{1} << 20;

}  // namespace

CFileFLV::CFileFLV() : CFileFLV(InfoOnly{}) { m_frameBuffer = CZeroedBuffer(FRAME_BUFFER_SIZE); }

CFileFLV::CFileFLV(InfoOnly)
    : m_bRelativeTime(0),
      m_nTimeOriginUs(0),
      m_bTimeDomainKnown(false),
      m_nBufferDirty(0),
      m_nCurPos(0),
      m_nVideoIndex(-1),
      m_nAudioIndex(-1),
      m_bIndexMisleads(false),
      m_bPictureDrained(false),
      m_bAudioDecoderDrained(false),
      m_bResamplerDrained(false),
      m_bFirstPacketsOnly(false),
      m_nFlvHeaderFlags(-1),
      m_bFlvStatesRate(false),
      m_dPacketRate(0.0),
      m_nPicturesFrom(std::numeric_limits<int64_t>::min()),
      m_swrLayout{},
      m_nSwrFormat(AV_SAMPLE_FMT_NONE),
      m_nSwrRate(0),
      m_pFilter(nullptr),
      m_bFlvHevc(false),
      m_nHevcLengthSize(0),
      m_nSeeks(0),
      m_nPacketsRead(0) {}

// This class's own Close, named as such: no derived class is left to call.
CFileFLV::~CFileFLV() { CFileFLV::Close(); }

const char* CFileFLV::FilterName() const { return m_pBsf != nullptr ? m_pBsf->filter->name : nullptr; }

int CFileFLV::Open(const char* szFileName, int nChn, uint64_t, int, int) {
    m_bRelativeTime = 0;
    if (szFileName == nullptr) return 1;
    Close();  // a reader is opened once; a second Open starts from scratch
    const std::string path = platform::NativePath(szFileName);
    if (!OpenStreams(path, Analysis::Full)) return 1;
    OpenAudio();
    OpenVideo();
    ExportFlvHevcCodedSize();
    m_pFrame.reset(av_frame_alloc());
    m_pPacket.reset(av_packet_alloc());
    FillFileInfo(szFileName, nChn);
    return 0;
}

// The demuxer with its streams found: a video stream is required.
bool CFileFLV::OpenStreams(const std::string& path, Analysis analysis) {
    if (!OpenDemuxer(path, AV_CODEC_ID_NONE, analysis)) return false;
    if (HasFlvMpeg4Video() && !OpenDemuxer(path, AV_CODEC_ID_MPEG4, Analysis::Full)) return false;
    FindStreams();
    if (m_nVideoIndex < 0) return false;
    SetUpFlvHevc();
    return true;
}

void CFileFLV::ResetStreams() {
    m_nVideoIndex = -1;
    m_nAudioIndex = -1;
    m_dPacketRate = 0.0;
    m_bFlvHevc = false;
    m_nHevcLengthSize = 0;
}

// The file information: duration, frame rate, start time and channel, and
// the time domain of the file's packets.
void CFileFLV::FillFileInfo(const char* szFileName, int nChn) {
    m_bRelativeTime = 0;
    m_nTimeOriginUs = 0;
    m_bTimeDomainKnown = false;
    m_fileInfo = OpenFileInfo{};
    m_fileInfo.nDuration = ComputeDuration();
    m_fileInfo.nChn = nChn;
    VideoParam video{};
    GetVideoParam(&video);
    m_fileInfo.dFrameRate = UsableFrameRate(video.dFrameRate);
    m_fileInfo.nStartTime = 0;
    m_fileInfo.bNameParsed = 0;
    m_fileInfo.nEndTime = static_cast<uint64_t>(static_cast<int64_t>(m_fileInfo.nDuration) * 1000);

    const AVStream* pVideo = m_pFormat->streams[m_nVideoIndex];
    const bool bHasStart = pVideo->start_time != AV_NOPTS_VALUE;
    const int64_t nVideoStartUs = bHasStart ? av_rescale_q(pVideo->start_time, pVideo->time_base, kMicroseconds) : 0;
    FindStartTime(szFileName, nVideoStartUs);

    // FLV times are 32-bit milliseconds: a recorder that stamps the time
    // since it booted wraps after 49.7 days, and FFmpeg gives the packets
    // before the wrap negative times. The stream's zero is then its first
    // time, so that the frames keep their order.
    m_nTimeOriginUs = IsFlv() && bHasStart && nVideoStartUs < 0 ? std::max(nVideoStartUs, kMostNegativeOriginUs) : 0;
    // The file's time domain is decided once, before the first read, for
    // every packet alike: relative times (the first below the start time) are
    // moved onto the start time, absolute ones kept. So a seek right after
    // opening lands where the host means.
    m_bTimeDomainKnown = bHasStart;
    if (bHasStart && IsRelativeFirstTime(TimeFromOrigin(nVideoStartUs))) m_bRelativeTime = 1;
}

// A first video time (from the stream's zero) below the start time makes the
// file's times relative, unless it is itself a time since 1970.
bool CFileFLV::IsRelativeFirstTime(int64_t nFirstUs) const {
    const uint64_t nFirst = static_cast<uint64_t>(std::max<int64_t>(0, nFirstUs));
    return nFirst < m_fileInfo.nStartTime && nFirstUs <= kAbsoluteTimeThresholdUs;
}

// The first video and the first audio stream. A later one is no better: in
// FLV it comes from a tag whose codec differs from the stream's (a damaged
// tag, most often), and the recording's own stream would be lost to it. A
// cover picture is no video stream.
void CFileFLV::FindStreams() {
    m_nVideoIndex = -1;
    m_nAudioIndex = -1;
    for (unsigned i = 0; i < m_pFormat->nb_streams; ++i) {
        const AVStream* pStream = m_pFormat->streams[i];
        const AVMediaType type = pStream->codecpar->codec_type;
        const bool bPicture = (pStream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        if (type == AVMEDIA_TYPE_VIDEO && !bPicture && m_nVideoIndex < 0) m_nVideoIndex = static_cast<int>(i);
        if (type == AVMEDIA_TYPE_AUDIO && m_nAudioIndex < 0) m_nAudioIndex = static_cast<int>(i);
    }
}

bool CFileFLV::OpenDecoder(int nStreamIndex, CodecContextPtr& codec) {
    if (nStreamIndex < 0) return false;
    m_nWaveExtra2 = 22;
    m_nWaveExtra3 = 1;
    if (static_cast<unsigned>(nStreamIndex) >= m_pFormat->nb_streams) return false;
    const AVStream* pStream = m_pFormat->streams[nStreamIndex];
    const AVCodec* pDecoder = avcodec_find_decoder(pStream->codecpar->codec_id);
    if (pDecoder == nullptr) return false;
    codec.reset(avcodec_alloc_context3(pDecoder));
    if (codec == nullptr) return false;
    // A context that did not open is no decoder: nothing may flush or feed it.
    if (avcodec_parameters_to_context(codec.get(), pStream->codecpar) < 0 ||
        avcodec_open2(codec.get(), pDecoder, nullptr) < 0) {
        codec.reset();
        return false;
    }
    return true;
}

void CFileFLV::OpenAudio() {
    if (!OpenDecoder(m_nAudioIndex, m_pAudioCodec)) return;
    const AVCodecContext* pCodec = m_pAudioCodec.get();
    BuildResampler(pCodec->ch_layout, pCodec->sample_fmt, pCodec->sample_rate);
}

bool CFileFLV::BuildResampler(const AVChannelLayout& layout, int nFormat, int nRate) {
    DropResampler();
    // A decoder that knows only the channel count gets the usual layout for it.
    AVChannelLayout input{};
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&input, layout.nb_channels);
    } else if (av_channel_layout_copy(&input, &layout) < 0) {
        return false;
    }
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* pSwr = nullptr;
    const int nResult = swr_alloc_set_opts2(&pSwr, &mono, AV_SAMPLE_FMT_S16, 8000, &input,
                                            static_cast<AVSampleFormat>(nFormat), nRate, 0, nullptr);
    av_channel_layout_uninit(&input);
    SwrContextPtr swr(pSwr);
    if (nResult < 0 || swr == nullptr || swr_init(swr.get()) < 0) return false;
    if (av_channel_layout_copy(&m_swrLayout, &layout) < 0) return false;
    m_pSwr = std::move(swr);
    m_nSwrFormat = nFormat;
    m_nSwrRate = nRate;
    return true;
}

void CFileFLV::DropResampler() {
    m_pSwr.reset();
    av_channel_layout_uninit(&m_swrLayout);
    m_nSwrFormat = AV_SAMPLE_FMT_NONE;
    m_nSwrRate = 0;
}

void CFileFLV::OpenVideo() {
    if (!OpenDecoder(m_nVideoIndex, m_pVideoCodec)) return;
    const AVCodecContext* pCodec = m_pVideoCodec.get();
    switch (pCodec->codec_id) {
        case AV_CODEC_ID_H264:
            m_pFilter = av_bsf_get_by_name("h264_mp4toannexb");
            break;
        case AV_CODEC_ID_HEVC:
            m_pFilter = av_bsf_get_by_name("hevc_mp4toannexb");
            break;
        case AV_CODEC_ID_MPEG4:
            m_pFilter = av_bsf_get_by_name("mpeg4_unpack_bframes");
            break;
        default:
            m_pFilter = nullptr;
            break;
    }
    if (m_pFilter == nullptr) return;
    AVBSFContext* pBsf = nullptr;
    if (av_bsf_alloc(m_pFilter, &pBsf) < 0) return;
    BsfContextPtr bsf(pBsf);
    if (avcodec_parameters_from_context(pBsf->par_in, pCodec) < 0) return;
    if (avcodec_parameters_from_context(pBsf->par_out, pCodec) < 0) return;
    pBsf->time_base_in = pCodec->time_base;
    if (av_bsf_init(pBsf) < 0) return;
    m_pBsf = std::move(bsf);
}

void CFileFLV::FindStartTime(const char* szFileName, int64_t nVideoStartUs) {
    OpenFileInfo& info = m_fileInfo;
    uint32_t nKind = 0;
    uint32_t nNameChn = 0;
    SYSTEMTIME time{};
    uint64_t nFileTime = 0;
    if (ParseRecFileName(szFileName, &nKind, &nNameChn, nullptr, nullptr, &time, nullptr)) {
        info.nChn = static_cast<int32_t>(nNameChn);
        info.bNameParsed = 1;
        info.stStart = time;
        if (!platform::SystemTimeToFileTime(time, &nFileTime) || nFileTime < platform::kFileTimeUnixEpoch) return;
        info.nStartTime = (nFileTime - platform::kFileTimeUnixEpoch) / 10;
        m_nCurPos = info.nStartTime;
        info.nEndTime = info.nStartTime + static_cast<int64_t>(info.nDuration) * 1000;
        return;
    }
    if (nVideoStartUs > kAbsoluteTimeThresholdUs) {
        const uint64_t nStart = static_cast<uint64_t>(nVideoStartUs);
        info.nStartTime = nStart;
        info.nEndTime = nStart + static_cast<int64_t>(info.nDuration) * 1000;
        platform::FileTimeToSystemTime((nStart + kFileTimeEpochUs) * 10, &info.stStart);
        return;
    }
    if (!GetRecFileTime(szFileName, &info.stStart)) return;
    if (platform::SystemTimeToFileTime(info.stStart, &nFileTime) && nFileTime >= platform::kFileTimeUnixEpoch) {
        info.nStartTime = (nFileTime - platform::kFileTimeUnixEpoch) / 10;
    }
    info.nEndTime = info.nStartTime + static_cast<int64_t>(info.nDuration) * 1000;
}

int CFileFLV::Close() {
    m_keyFrames = CKeyFrameMap();
    m_readPosition = ReadPosition{};
    m_dPacketRate = 0.0;
    m_nPicturesFrom = std::numeric_limits<int64_t>::min();
    m_bIndexMisleads = false;
    m_bPictureDrained = false;
    m_keyPacketTimes.clear();
    m_bAudioDecoderDrained = false;
    m_bResamplerDrained = false;
    m_bFirstPacketsOnly = false;
    m_pBsf.reset();
    DropResampler();
    m_pFrame.reset();
    m_pPacket.reset();
    m_pAudioCodec.reset();
    m_pVideoCodec.reset();
    m_pFilter = nullptr;
    m_bFlvHevc = false;
    m_nHevcLengthSize = 0;
    m_nVideoIndex = -1;
    m_nAudioIndex = -1;
    if (m_pFormat == nullptr) return 1;
    m_pFormat.reset();
    return 0;
}

void CFileFLV::GetVideoParam(VideoParam* pParam) {
    if (pParam == nullptr || m_pFormat == nullptr || m_nVideoIndex < 0) return;
    const AVStream* pStream = m_pFormat->streams[m_nVideoIndex];
    pParam->nWidth = static_cast<uint32_t>(pStream->codecpar->width);
    pParam->nHeight = static_cast<uint32_t>(pStream->codecpar->height);
    // The record is packed: its rate may lie at an address no double pointer
    // may point to, so the rate is worked out in a local first.
    double dRate = pParam->dFrameRate;
    PacketOrStatedRate(&dRate);
    pParam->dFrameRate = dRate;
    const auto outOfRange = [pParam] { return IsImplausibleRate(pParam->dFrameRate); };
    if (outOfRange() && pStream->r_frame_rate.den > 0) pParam->dFrameRate = av_q2d(pStream->r_frame_rate);
    if (outOfRange()) pParam->dFrameRate = kFallbackFrameRate;
    const char* szCodec = nullptr;
    switch (pStream->codecpar->codec_id) {
        case AV_CODEC_ID_H264:
            szCodec = "h264";
            break;
        case AV_CODEC_ID_HEVC:
            szCodec = "h265";
            break;
        case AV_CODEC_ID_MPEG4:
            szCodec = "mpeg4";
            break;
        default:
            break;
    }
    if (szCodec != nullptr) std::memcpy(pParam->szCodec, szCodec, std::strlen(szCodec) + 1);
}

// The frame rate that the packets keep, else the stream's average rate;
// *pRate is left as it is when neither is known.
void CFileFLV::PacketOrStatedRate(double* pRate) const {
    const AVRational stated = m_pFormat->streams[m_nVideoIndex]->avg_frame_rate;
    if (m_dPacketRate > 0.0) {
        *pRate = m_dPacketRate;
    } else if (stated.den >= 1) {
        *pRate = av_q2d(stated);
    }
}

void CFileFLV::GetAudioParam(AudioParam* pParam) {
    if (pParam == nullptr || m_pFormat == nullptr || m_nAudioIndex < 0) return;
    const AVCodecParameters* pCodec = m_pFormat->streams[m_nAudioIndex]->codecpar;
    pParam->nChannels = static_cast<uint32_t>(pCodec->ch_layout.nb_channels);
    pParam->nSampleRate = static_cast<uint32_t>(pCodec->sample_rate);
    pParam->nBitsPerSample = 16;
    pParam->nSampleFormat = static_cast<uint32_t>(pCodec->format);
    pParam->nExtra = 4000;
}

// ---- Duration ----------------------------------------------------------------

bool CFileFLV::IsFlv() const {
    const std::string name = m_pFormat->iformat->name;
    return name == "flv" || name == "live_flv";
}

// Byte positions mean something only to demuxers that find the next packet
// from any position; the others (Matroska, MP4, ...) are rewound by time.
bool CFileFLV::CanSeekByByte() const {
    const AVInputFormat* pFormat = m_pFormat->iformat;
    if ((pFormat->flags & AVFMT_NO_BYTE_SEEK) != 0) return false;
    return IsFlv() || std::string(pFormat->name) == "mpegts";
}

// Back to the start of the file: by byte where that is reliable, else by
// time, else (streams without times, such as raw H.264) by byte after all.
bool CFileFLV::Rewind() {
    AVFormatContext* pFormat = m_pFormat.get();
    if (CanSeekByByte()) return SeekDemuxer(m_nVideoIndex, 0, AVSEEK_FLAG_BYTE) >= 0;
    const int64_t nStart = pFormat->start_time != AV_NOPTS_VALUE ? pFormat->start_time : 0;
    ++m_nSeeks;
    FlushDecoders();
    if (avformat_seek_file(pFormat, -1, std::numeric_limits<int64_t>::min(), nStart, nStart, 0) >= 0) return true;
    if ((pFormat->iformat->flags & AVFMT_NO_BYTE_SEEK) != 0) return false;
    return SeekDemuxer(m_nVideoIndex, 0, AVSEEK_FLAG_BYTE) >= 0;
}

// What the file holds: the span of its audio and video packets, or the
// duration its container states where the packets agree with it
// (reader/media_span.h). FLV and MPEG-TS carry the time of their last packets
// at their end, so the end is read, never the whole file. Containers that
// cannot be read from a byte position (Matroska, MP4) hold an index: their
// stated duration is taken as it is from kTrustedDurationUs on, and a shorter
// one is held against the packets, read in full.
int32_t CFileFLV::ComputeDuration() {
    if (m_pFormat == nullptr || m_pPacket == nullptr) return 0;
    const int64_t nStatedUs = StatedDurationUs();
    if (!CanSeekByByte() && nStatedUs >= kTrustedDurationUs) return static_cast<int32_t>(nStatedUs / 1000);
    CMediaSpan span;
    if (CanSeekByByte()) {
        MeasureFromTail(nStatedUs, &span);
    } else {
        MeasureFromStart(&span);
    }
    Rewind();
    return ReportedDurationMs(nStatedUs, span);
}

// The container's own duration; 0 when it states none, only guesses it from
// the bit rate, or states one beyond what 32-bit milliseconds hold (a field
// that counts from 1970, say).
int64_t CFileFLV::StatedDurationUs() const {
    const int64_t nUs = m_pFormat->duration;
    if (nUs == AV_NOPTS_VALUE || nUs <= 0 || m_pFormat->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
        return 0;
    }
    return nUs / 1000 <= std::numeric_limits<int32_t>::max() ? nUs : 0;
}

// Any audio or video stream, also one that the stream analysis did not see
// (it appears in the file after the packets analysed).
bool CFileFLV::IsMediaStream(int nStream) const {
    if (nStream < 0 || static_cast<unsigned>(nStream) >= m_pFormat->nb_streams) return false;
    const AVMediaType type = m_pFormat->streams[nStream]->codecpar->codec_type;
    return type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;
}

// The earliest start of the audio and video streams, as the stream analysis
// found it in the first packets.
bool CFileFLV::FirstMediaTime(int64_t* pFirstUs) const {
    bool bAny = false;
    for (const int nStream : {m_nVideoIndex, m_nAudioIndex}) {
        if (nStream < 0) continue;
        const AVStream* pStream = m_pFormat->streams[nStream];
        if (pStream->start_time == AV_NOPTS_VALUE) continue;
        const int64_t nUs = av_rescale_q(pStream->start_time, pStream->time_base, kMicroseconds);
        if (!bAny || nUs < *pFirstUs) *pFirstUs = nUs;
        bAny = true;
    }
    return bAny;
}

// Reads the last packets: from a small piece of the end first, from larger
// ones while no audio or video packet turns up there, or, in a clip, while
// too few video packets for their frame rate do (uneven ones need more). An FLV file is
// entered at the first of its last complete tags, found from the bytes of
// its end; MPEG-TS finds its packets from any position. The earliest start is
// the one the first packets showed, unless the whole file was read.
void CFileFLV::MeasureFromTail(int64_t nStatedUs, CMediaSpan* pSpan) {
    int64_t nFirstUs = 0;
    const int64_t nEnd = m_pFormat->pb != nullptr ? avio_size(m_pFormat->pb) : -1;
    if (!FirstMediaTime(&nFirstUs) || nEnd <= 0) return;
    CMediaSpan found;
    for (int64_t nWindow = kFirstTailWindow;; nWindow = NextTailWindow(nWindow)) {
        const bool bLast = nWindow >= nEnd || (IsFlv() && nWindow >= kMostFlvTailWindow);
        int64_t nFrom = std::max<int64_t>(0, nEnd - nWindow);
        if (IsFlv() && !FindFlvTailEntry(nWindow, &nFrom)) {
            if (bLast) break;
            continue;
        }
        if (SeekDemuxer(m_nVideoIndex, nFrom, AVSEEK_FLAG_BYTE) < 0) break;
        CMediaSpan tail;
        ReadToEnd(&tail);
        if (tail.HasPackets()) {
            found = tail;
            found.NoteStart(nFirstUs);
        }
        if (nFrom == 0 || bLast) break;
        if (TailTellsAll(found, nStatedUs, nWindow, nEnd)) break;
    }
    if (!found.HasPackets()) {
        if (!Rewind()) return;
        ReadToEnd(&found);
        if (!found.HasPackets()) return;
    }
    found.NoteStart(nFirstUs);
    NotePacketRate(found);
    *pSpan = found;
}

// The end read so far tells the duration: it holds the last packet of each
// stream played (the tags of one may be larger than the first windows: raw
// PCM, large pictures), or it confirms the stated duration, or the window has
// grown as far as that search goes. And it tells the frame rate, or the
// window has grown as far as that search goes.
bool CFileFLV::TailTellsAll(const CMediaSpan& tail, int64_t nStatedUs, int64_t nWindow, int64_t nFileSize) const {
    if (!tail.HasPackets()) return false;
    const bool bStreams = (m_nAudioIndex < 0 || tail.HasStream(m_nAudioIndex)) && tail.HasStream(m_nVideoIndex);
    const bool bConfirmed = nStatedUs > 0 && int64_t{ReportedDurationMs(nStatedUs, tail)} == nStatedUs / 1000;
    const bool bDuration = bStreams || bConfirmed || nWindow >= kMostRateWindow;
    return bDuration && (TellsRate(tail) || nWindow >= RateWindow(nFileSize));
}

// The windows grow by kTailWindowGrowth; an FLV's last one is
// kMostFlvTailWindow itself.
int64_t CFileFLV::NextTailWindow(int64_t nWindow) const {
    const int64_t nNext = nWindow * kTailWindowGrowth;
    return IsFlv() ? std::min(nNext, kMostFlvTailWindow) : nNext;
}

int64_t CFileFLV::RateWindow(int64_t nFileSize) const {
    if (nFileSize <= kClipSize) return nFileSize;
    return IsFlv() && !m_bFlvStatesRate ? kMostRateWindow : 0;
}

// Enough video packets for their rate: a few at even intervals, more when
// they come unevenly (a streaming server's jittered times, say). A recording
// without video in its end needs none.
bool CFileFLV::TellsRate(const CMediaSpan& span) {
    const size_t nPackets = span.VideoPackets();
    return nPackets >= kMinPacketsForUnevenRate || (nPackets >= kMinPacketsForRate && span.VideoIsEven());
}

// The position of the first of the last complete tags within the last
// nWindow bytes.
bool CFileFLV::FindFlvTailEntry(int64_t nWindow, int64_t* pPosition) {
    std::vector<uint8_t> tail;
    const int64_t nTailStart = m_input.ReadTail(nWindow, &tail);
    if (nTailStart < 0) return false;
    const int64_t nOffset = FindFlvTagRunStart(tail.data(), tail.size());
    if (nOffset < 0) return false;
    *pPosition = nTailStart + nOffset;
    return true;
}

// Every packet from the start (up to where the data ends).
void CFileFLV::MeasureFromStart(CMediaSpan* pSpan) {
    if (Rewind()) ReadToEnd(pSpan);
}

// Reads to the end and notes the time and duration of every audio or video
// packet. FLV and MPEG-TS store no packet durations: FFmpeg works them out
// from what its stream analysis learned, which differs between openings, so
// there a packet lasts as long as the gap before it.
void CFileFLV::ReadToEnd(CMediaSpan* pSpan) {
    const bool bStoredDurations = !CanSeekByByte();
    AVPacket* pPacket = m_pPacket.get();
    while (ReadPacket(pPacket) >= 0) {
        PacketUnref unref(pPacket);
        if (!IsMediaStream(pPacket->stream_index) || pPacket->pts == AV_NOPTS_VALUE) continue;
        const AVRational timeBase = m_pFormat->streams[pPacket->stream_index]->time_base;
        const int64_t nUs = av_rescale_q(pPacket->pts, timeBase, kMicroseconds);
        const int64_t nDurationUs =
            bStoredDurations && pPacket->duration > 0 ? av_rescale_q(pPacket->duration, timeBase, kMicroseconds) : 0;
        pSpan->AddPacket(pPacket->stream_index, pPacket->stream_index == m_nVideoIndex, nUs, nDurationUs);
    }
}

// Writers state a frame rate in the header that their packets need not keep
// (a variable-rate camera, a clip whose metadata is wrong), and FFmpeg's
// estimate from the first packets may be off. When the last packets of the
// file run at a clearly different rate, that rate is the stream's.
void CFileFLV::NotePacketRate(const CMediaSpan& span) {
    const double dPackets = span.VideoRate(kMinPacketsForRate);
    if (dPackets <= 0.0) return;
    const AVRational stated = m_pFormat->streams[m_nVideoIndex]->avg_frame_rate;
    const double dStated = stated.den >= 1 ? av_q2d(stated) : 0.0;
    if (std::fabs(dPackets - dStated) > kRateDisagreement * dPackets) m_dPacketRate = dPackets;
}
