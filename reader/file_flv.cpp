// The reader as the exports see it: opening, reading one frame a call, and
// seeks and key-frame steps, composed of the reader's parts.
#include "reader/file_flv.h"

#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "reader/duration_reader.h"

namespace {

// Packets that give the picture decoder nothing (it is filling its delay, or
// the pictures belong before a sought key frame) are read on within one call
// up to this many; then the call answers with an empty picture record.
constexpr int kMaxPicturelessPackets = 64;
// Key frames a step tries to deliver before it gives up: a key frame found by
// reading that does not hold up when it is read again is left out.
constexpr int kMaxDeliveries = 4;
// Frames read after positioning at a key frame until its video frame comes
// (frames of other streams may come first in containers that seek by time).
constexpr int kMaxReadsToKeyFrame = 4096;

}  // namespace

CFileFLV::CFileFLV() : CFileFLV(InfoOnly{}) { m_frameBuffer = CFrameBuffer(FRAME_BUFFER_SIZE); }

// Pictures buffered in the decoder and samples held in the audio decoder and
// the resampler belong to where the demuxer was: every seek flushes them.
CFileFLV::CFileFLV(InfoOnly) : m_navigator(&m_demuxer, &m_times) {
    m_demuxer.SetSeekListener([this] { FlushDecoders(); });
}

// This class's own Close, named as such: no derived class is left to call.
CFileFLV::~CFileFLV() { CFileFLV::Close(); }

int CFileFLV::Open(const char* szFileName, int nChn, uint64_t, int, int) {
    return OpenSource(nullptr, szFileName, nChn);
}

int CFileFLV::Open(std::unique_ptr<CInputSource> source, const char* szName, int nChn) {
    return source ? OpenSource(std::move(source), szName, nChn) : 1;
}

int CFileFLV::OpenForInfo(const char* szFileName, int nChn) { return OpenSourceForInfo(nullptr, szFileName, nChn); }

int CFileFLV::OpenForInfo(std::unique_ptr<CInputSource> source, const char* szName, int nChn) {
    return source ? OpenSourceForInfo(std::move(source), szName, nChn) : 1;
}

// Without a source the file that path names is opened.
bool CFileFLV::OpenDemuxer(std::unique_ptr<CInputSource> source, const std::string& path, CDemuxer::Analysis analysis) {
    return source ? m_demuxer.Open(std::move(source), path, analysis) : m_demuxer.Open(path, analysis);
}

int CFileFLV::OpenSource(std::unique_ptr<CInputSource> source, const char* szFileName, int nChn) {
    m_times.ForgetRelative();
    if (szFileName == nullptr) return 1;
    Close();  // a reader is opened once; a second Open starts from scratch
    const std::string path = platform::NativePath(szFileName);
    if (!OpenDemuxer(std::move(source), path, CDemuxer::Analysis::Full)) return 1;
    m_nWaveExtra2 = 22;
    m_nWaveExtra3 = 1;
    const int nAudio = m_demuxer.AudioIndex();
    if (nAudio >= 0 && static_cast<unsigned>(nAudio) < m_demuxer.Format()->nb_streams) {
        m_audio.Open(m_demuxer.Codec(nAudio));
    }
    m_video.Open(m_demuxer.Codec(m_demuxer.VideoIndex()), [this](int64_t nPts) { return VideoTimeOfPts(nPts); });
    m_demuxer.Adapters().NoteCodedSize(m_video.Decoder());
    FillFileInfo(szFileName, nChn);
    return 0;
}

// The second opening, with the full analysis, reads the input the first one
// opened (CDemuxer::Open of an open demuxer).
int CFileFLV::OpenSourceForInfo(std::unique_ptr<CInputSource> source, const char* szFileName, int nChn) {
    m_times.ForgetRelative();
    if (szFileName == nullptr) return 1;
    Close();
    const std::string path = platform::NativePath(szFileName);
    if (!OpenDemuxer(std::move(source), path, CDemuxer::Analysis::FirstPackets)) return 1;
    FillFileInfo(szFileName, nChn);
    // A stream whose first tag came after the first packets (audio that the
    // header did not announce, say) may start before them: its first time is
    // the full analysis's to find, as the frame rate outside the plausible
    // rates is.
    const bool bStreamAppeared = StreamAppearedAfterAnalysis(m_demuxer.Format(), m_demuxer.Opening().nStreamsAnalysed);
    if (!m_demuxer.Opening().bFirstPacketsOnly || (!RateNeedsAnalysis() && !bStreamAppeared)) return 0;
    m_times.ForgetPacketRate();
    if (!m_demuxer.Open(path, CDemuxer::Analysis::Full)) return 1;
    FillFileInfo(szFileName, nChn);
    return 0;
}

// The file information: duration, frame rate, start time and channel, and
// the time domain of the file's packets.
void CFileFLV::FillFileInfo(const char* szFileName, int nChn) {
    m_times.Reset();
    m_fileInfo = OpenFileInfo{};
    m_fileInfo.nDuration = ReadDurationMs(&m_demuxer, &m_times);
    m_fileInfo.nChn = nChn;
    VideoParam video{};
    GetVideoParam(&video);
    m_fileInfo.dFrameRate = UsableFrameRate(video.dFrameRate);
    m_fileInfo.nStartTime = 0;
    m_fileInfo.bNameParsed = 0;
    m_fileInfo.nEndTime = static_cast<uint64_t>(static_cast<int64_t>(m_fileInfo.nDuration) * 1000);

    const AVStream* pVideo = m_demuxer.VideoStream();
    const bool bHasStart = pVideo->start_time != AV_NOPTS_VALUE;
    const int64_t nVideoStartUs = bHasStart ? av_rescale_q(pVideo->start_time, pVideo->time_base, kMicroseconds) : 0;
    if (CRecordingTimes::FindStartTime(szFileName, nVideoStartUs, &m_fileInfo)) m_nCurPos = m_fileInfo.nStartTime;
    m_times.Settle(m_fileInfo.nStartTime, m_demuxer.IsFlv(), bHasStart, nVideoStartUs);
}

int CFileFLV::Close() {
    m_navigator.Reset();
    m_times.ForgetPacketRate();
    m_video.Close();
    m_audio.Close();
    const bool bWasOpen = m_demuxer.IsOpen();
    m_demuxer.Close();
    return bWasOpen ? 0 : 1;
}

void CFileFLV::GetVideoParam(VideoParam* pParam) {
    if (pParam == nullptr || !m_demuxer.IsOpen() || m_demuxer.VideoIndex() < 0) return;
    const AVStream* pStream = m_demuxer.VideoStream();
    const AVCodecParameters* pCodec = m_demuxer.Codec(m_demuxer.VideoIndex());
    // After a sequence header that changed it, the size of the pictures
    // delivered last.
    int nWidth = pCodec->width;
    int nHeight = pCodec->height;
    m_video.ConfigPictureSize(&nWidth, &nHeight);
    pParam->nWidth = static_cast<uint32_t>(nWidth);
    pParam->nHeight = static_cast<uint32_t>(nHeight);
    // The record is packed: its rate may lie at an address no double pointer
    // may point to, so the rate is worked out in a local first.
    double dRate = pParam->dFrameRate;
    PacketOrStatedRate(&dRate);
    pParam->dFrameRate = dRate;
    const auto outOfRange = [pParam] { return CRecordingTimes::IsImplausibleRate(pParam->dFrameRate); };
    if (outOfRange() && pStream->r_frame_rate.den > 0) pParam->dFrameRate = av_q2d(pStream->r_frame_rate);
    if (outOfRange()) pParam->dFrameRate = kFallbackFrameRate;
    const char* szCodec = nullptr;
    switch (pCodec->codec_id) {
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
    const AVRational stated = m_demuxer.VideoStream()->avg_frame_rate;
    if (m_times.PacketRate() > 0.0) {
        *pRate = m_times.PacketRate();
    } else if (stated.den >= 1) {
        *pRate = av_q2d(stated);
    }
}

// Outside the plausible rates the video parameters fall back on the rate
// that the stream analysis measured from the packets' times.
bool CFileFLV::RateNeedsAnalysis() const {
    double dRate = 0.0;
    PacketOrStatedRate(&dRate);
    return CRecordingTimes::IsImplausibleRate(dRate);
}

void CFileFLV::GetAudioParam(AudioParam* pParam) {
    if (pParam == nullptr || !m_demuxer.IsOpen() || m_demuxer.AudioIndex() < 0) return;
    const AVCodecParameters* pCodec = m_demuxer.Codec(m_demuxer.AudioIndex());
    pParam->nChannels = static_cast<uint32_t>(pCodec->ch_layout.nb_channels);
    pParam->nSampleRate = static_cast<uint32_t>(pCodec->sample_rate);
    pParam->nBitsPerSample = 16;
    pParam->nSampleFormat = static_cast<uint32_t>(pCodec->format);
    pParam->nExtra = 4000;
}

// ---- Reading: one demuxed packet per call, delivered as Annex B video, a
// decoded YUV 4:2:0 picture, 8000 Hz mono 16-bit PCM, or unchanged bytes -----

void CFileFLV::FlushDecoders() {
    m_video.Flush();
    m_audio.Flush();
}

int CFileFLV::ReadFrame(FrameInfo* pFrame, FrameInfo*) {
    if (!m_demuxer.IsOpen() || m_demuxer.Packet() == nullptr || pFrame == nullptr) return 1;
    const FrameInfo callerFrame = *pFrame;
    for (int n = 1;; ++n) {
        const PacketOutcome outcome = ReadOnePacket(pFrame);
        if (outcome == PacketOutcome::End) return 1;
        if (outcome == PacketOutcome::Delivered || n >= kMaxPicturelessPackets) break;
        // A packet that gave the decoder no picture gives the host none
        // either: the record is filled from the next packet.
        *pFrame = callerFrame;
    }
    if (pFrame->nTimeStamp != 0) {
        m_nCurPos = pFrame->nTimeStamp;
    } else {
        pFrame->nTimeStamp = m_nCurPos;
    }
    return 0;
}

CFileFLV::PacketOutcome CFileFLV::ReadOnePacket(FrameInfo* pFrame) {
    m_frameBuffer.Clear();
    m_lastRead = LastRead{};
    AVPacket* pPacket = m_demuxer.Packet();
    if (m_demuxer.ReadPacket(pPacket) < 0) {
        // Pictures a decoder with delay still holds, and samples the audio
        // decoder and the resampler hold, come after the last packet.
        CVideoPath::Delivery delivery;
        if (m_video.Drain(&m_frameBuffer, pFrame, &delivery)) {
            m_lastRead.bVideo = true;
            NoteDelivery(delivery);
            return PacketOutcome::Delivered;
        }
        return m_audio.Drain(&m_frameBuffer, pFrame) ? PacketOutcome::Delivered : PacketOutcome::End;
    }
    PacketUnref unref(pPacket);
    m_navigator.NoteRead(pPacket);
    switch (m_demuxer.Format()->streams[pPacket->stream_index]->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            DeliverVideoPacket(pPacket, pFrame);
            break;
        case AVMEDIA_TYPE_AUDIO:
            // The decoder belongs to the chosen audio stream only.
            m_audio.Decode(pPacket, pPacket->stream_index == m_demuxer.AudioIndex(), &m_frameBuffer, pFrame);
            break;
        default:
            CopyPacket(pPacket, pFrame);
            break;
    }
    const bool bDecodedVideo = pPacket->stream_index == m_demuxer.VideoIndex() && m_video.DecodesPictures();
    return bDecodedVideo && !m_lastRead.bPicture ? PacketOutcome::NoPicture : PacketOutcome::Delivered;
}

void CFileFLV::CopyPacket(const AVPacket* pPacket, FrameInfo* pFrame) {
    const size_t nSize = pPacket->size > 0 ? static_cast<size_t>(pPacket->size) : 0;
    uint8_t* pBuffer = m_frameBuffer.For(nSize);
    if (pBuffer == nullptr) return;
    if (nSize > 0) std::memcpy(pBuffer, pPacket->data, nSize);
    pFrame->pData = pBuffer;
    pFrame->nDataLen = static_cast<uint32_t>(nSize);
    pFrame->nFrameType = ZAZAVO_FRAME_OTHER;
}

void CFileFLV::DeliverVideoPacket(AVPacket* pPacket, FrameInfo* pFrame) {
    pFrame->nTimeStamp = VideoTimeOf(pPacket);
    // A frame is a key frame only when it carries a payload: until one is
    // written, the record says "video, not key" (a cleared record's type 0
    // would read as a key frame). Packets of a second video stream (a
    // writer's garbage tags of another codec) carry their time only: the
    // filter and the decoder belong to the chosen stream.
    if (pPacket->stream_index != m_demuxer.VideoIndex()) {
        pFrame->nFrameType = ZAZAVO_FRAME_VIDEO;
        return;
    }
    m_lastRead.bVideo = true;
    pFrame->nFrameType = m_video.DecodesPictures() ? ZAZAVO_FRAME_PICTURE : ZAZAVO_FRAME_VIDEO;
    // Nor do packets that an adapter found did not hold up.
    if (m_demuxer.Adapters().IsRejected(pPacket)) return;
    m_video.UseConfig(m_demuxer.Adapters().VideoConfigFor(pPacket));
    NoteDelivery(m_video.Deliver(pPacket, &m_frameBuffer, pFrame));
}

void CFileFLV::NoteDelivery(const CVideoPath::Delivery& delivery) {
    m_lastRead.bPicture = delivery.bPicture;
    m_lastRead.bPayload = delivery.bPayload;
    m_lastRead.bKey = delivery.bKey;
}

// The packet's time on the recorder's clock, in microseconds.
uint64_t CFileFLV::VideoTimeOf(const AVPacket* pPacket) {
    if (pPacket->pts == AV_NOPTS_VALUE) {
        return m_nCurPos + static_cast<uint64_t>(1000000.0 / m_fileInfo.dFrameRate);
    }
    return VideoTimeOfPts(pPacket->pts);
}

uint64_t CFileFLV::VideoTimeOfPts(int64_t nPts) {
    return m_times.VideoFrameTime(av_rescale_q(nPts, m_demuxer.VideoStream()->time_base, kMicroseconds));
}

// ---- Seeking: back to the start, to a key frame by time, and key-frame steps --

int CFileFLV::SeekBegin() {
    if (!m_demuxer.IsOpen()) return 1;
    bool bMoved = false;
    if (m_demuxer.CanSeekByByte()) {
        const bool bVideo = m_demuxer.Seek(m_demuxer.VideoIndex(), 0, AVSEEK_FLAG_BYTE) >= 0;
        const bool bAudio = m_demuxer.Seek(m_demuxer.AudioIndex(), 0, AVSEEK_FLAG_BYTE) >= 0;
        bMoved = bVideo || bAudio;
    } else {
        bMoved = m_demuxer.Rewind();
    }
    if (!bMoved) return 1;
    m_nCurPos = m_fileInfo.nStartTime;
    m_navigator.NoteStart();
    return 0;
}

// Times beyond what a signed 64-bit time holds lie beyond every recording.
int CFileFLV::SeekIFrame(uint64_t nTime, int) {
    if (!m_demuxer.IsOpen() || m_demuxer.VideoIndex() < 0) return 1;
    if (nTime > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return 1;
    const CKeyFrameNavigator::ReadPosition before = m_navigator.Position();
    const uint64_t nBeforePos = m_nCurPos;
    const uint64_t nMovesBefore = m_demuxer.Counts().Moves();
    KeyFrame key;
    const auto question = CKeyFrameNavigator::Question::AtOrAfter;
    if (m_navigator.Find(static_cast<int64_t>(nTime), question, &key) != CKeyFrameMap::Answer::Found ||
        !PositionAt(key)) {
        if (m_demuxer.Counts().Moves() != nMovesBefore) RestoreReadPosition(before, nBeforePos);
        return 1;
    }
    m_nCurPos = nTime;
    m_navigator.NoteAtKey(key);
    return 0;
}

int64_t CFileFLV::SeekIFrameAndGetPts(int64_t nTime) {
    return SeekIFrame(static_cast<uint64_t>(nTime), 0) == 0 ? nTime : 0;
}

int CFileFLV::BackwardIFrame(FrameInfo* pFrame, FrameInfo* pFrame2) { return StepIFrame(pFrame, pFrame2, false); }

int CFileFLV::ForwardIFrame(FrameInfo* pFrame, FrameInfo* pFrame2) { return StepIFrame(pFrame, pFrame2, true); }

// At the key frame, with the pictures before it (leading pictures that refer
// to what lies before it) left undelivered.
bool CFileFLV::PositionAt(const KeyFrame& key) {
    if (!m_navigator.PositionAt(key)) return false;
    m_video.SkipPicturesBefore(key.nTime);
    return true;
}

// The key frame after (before) the current position, read into the record.
int CFileFLV::StepIFrame(FrameInfo* pFrame, FrameInfo* pFrame2, bool bForward) {
    const uint64_t nOrigin = m_nCurPos;
    if (static_cast<int64_t>(nOrigin) <= 0 || !m_demuxer.IsOpen() || pFrame == nullptr) return 1;
    if (m_demuxer.VideoIndex() < 0) return 1;
    const FrameInfo callerFrame = *pFrame;
    const CKeyFrameNavigator::ReadPosition before = m_navigator.Position();
    const uint64_t nMovesBefore = m_demuxer.Counts().Moves();
    const auto question = bForward ? CKeyFrameNavigator::Question::After : CKeyFrameNavigator::Question::Before;
    for (int nTry = 0; nTry < kMaxDeliveries; ++nTry) {
        KeyFrame key;
        if (m_navigator.Find(static_cast<int64_t>(nOrigin), question, &key) != CKeyFrameMap::Answer::Found) break;
        const DeliveryOutcome outcome = DeliverKeyFrame(key, callerFrame, pFrame, pFrame2);
        if (outcome == DeliveryOutcome::Delivered) return 0;
        if (outcome == DeliveryOutcome::Failed) break;
        m_navigator.Forget(key);
    }
    // No key frame there: reading goes on where it stood, the record as the
    // caller gave it.
    *pFrame = callerFrame;
    if (m_demuxer.Counts().Moves() != nMovesBefore) RestoreReadPosition(before, nOrigin);
    return 1;
}

// Positions at the key frame and reads until its video frame arrives. The
// frame must be the key frame that the map holds: a packet flagged key that
// gives no payload, or a picture that does not decode as one, is not.
CFileFLV::DeliveryOutcome CFileFLV::DeliverKeyFrame(const KeyFrame& key, const FrameInfo& callerFrame,
                                                    FrameInfo* pFrame, FrameInfo* pFrame2) {
    if (!PositionAt(key)) return DeliveryOutcome::Failed;
    for (int n = 0; n < kMaxReadsToKeyFrame; ++n) {
        *pFrame = callerFrame;  // each read fills the record as the caller gave it
        if (ReadFrame(pFrame, pFrame2) != 0) return DeliveryOutcome::Failed;
        if (!m_lastRead.bVideo || !m_lastRead.bPayload) continue;
        const bool bKey = m_lastRead.bKey && static_cast<int64_t>(pFrame->nTimeStamp) == key.nTime;
        return bKey ? DeliveryOutcome::Delivered : DeliveryOutcome::NotThere;
    }
    return DeliveryOutcome::Failed;
}

// Puts the demuxer back where a seek or a step found it, so that the next
// ReadFrame delivers what it would have delivered without that call; the
// decoders keep what they hold.
void CFileFLV::RestoreReadPosition(const CKeyFrameNavigator::ReadPosition& position, uint64_t nCurPos) {
    m_navigator.Restore(position);
    m_nCurPos = nCurPos;
    m_lastRead = LastRead{};
}
