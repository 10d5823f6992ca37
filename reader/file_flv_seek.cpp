// Seeking: back to the start, to a key frame by time, and key-frame steps.
//
// Which key frames a recording holds is learned by reading its packets (see
// reader/key_frame_map.h): a question about the key frame after or before a
// time is answered from what was read, and where that does not settle it,
// packets are read in a run from the nearest position known to lie before the
// stretch in question. A seek or step then costs a few seeks and the reading
// of what lies between, however far apart the key frames are, whatever the
// demuxer's index says and whether frames are reordered.
#include <algorithm>
#include <cmath>
#include <limits>

#include "reader/file_flv.h"

namespace {

// Runs of reading that one question may take: from the end of what is
// known, from an earlier position, and at last from the start of the file.
constexpr int kMaxRunsPerQuestion = 4;
// Packets one run reads at most; a file that holds more between two key
// frames is damaged beyond use.
constexpr int kMaxPacketsPerRun = 4000000;
// Key frames a step tries to deliver before it gives up: a key frame found by
// reading that does not hold up when it is read again is left out.
constexpr int kMaxDeliveries = 4;
// Frames read after positioning at a key frame until its video frame comes
// (frames of other streams may come first in containers that seek by time).
constexpr int kMaxReadsToKeyFrame = 4096;

// Within a search for a key frame, and while reading is put back after one
// that failed, the demuxer moves but nothing is decoded: the decoders keep
// what they hold, so that reading goes on as if the search had not been.
class KeepingDecoders {
public:
    explicit KeepingDecoders(bool* pFlag) : m_pFlag(pFlag), m_bBefore(*pFlag) { *pFlag = true; }
    ~KeepingDecoders() { *m_pFlag = m_bBefore; }
    KeepingDecoders(const KeepingDecoders&) = delete;
    KeepingDecoders& operator=(const KeepingDecoders&) = delete;

private:
    bool* m_pFlag;
    bool m_bBefore;
};

using KeyFrame = CKeyFrameMap::KeyFrame;
using Answer = CKeyFrameMap::Answer;

}  // namespace

int CFileFLV::SeekDemuxer(int nStream, int64_t nTimestamp, int nFlags) {
    ++m_nSeeks;
    FlushDecoders();
    return av_seek_frame(m_pFormat.get(), nStream, nTimestamp, nFlags);
}

// Pictures buffered in the decoder and samples held in the audio decoder and
// the resampler belong to where the demuxer was; after a seek the audio
// starts as it does after opening.
void CFileFLV::FlushDecoders() {
    if (m_bKeepDecoders) return;
    if (m_pVideoCodec != nullptr && m_pBsf == nullptr) avcodec_flush_buffers(m_pVideoCodec.get());
    if (m_pAudioCodec != nullptr) avcodec_flush_buffers(m_pAudioCodec.get());
    if (m_pSwr != nullptr) {
        swr_close(m_pSwr.get());
        if (swr_init(m_pSwr.get()) < 0) m_pSwr.reset();
    }
    m_bPictureDrained = false;
    m_bAudioDecoderDrained = false;
    m_bResamplerDrained = false;
    m_nPicturesFrom = std::numeric_limits<int64_t>::min();
}

int CFileFLV::SeekBegin() {
    if (m_pFormat == nullptr) return 1;
    bool bMoved = false;
    if (CanSeekByByte()) {
        const bool bVideo = SeekDemuxer(m_nVideoIndex, 0, AVSEEK_FLAG_BYTE) >= 0;
        const bool bAudio = SeekDemuxer(m_nAudioIndex, 0, AVSEEK_FLAG_BYTE) >= 0;
        bMoved = bVideo || bAudio;
    } else {
        bMoved = Rewind();
    }
    if (!bMoved) return 1;
    m_nCurPos = m_fileInfo.nStartTime;
    m_readPosition = ReadPosition{};
    return 0;
}

// A time of the frame-time domain in the video stream's time base.
int64_t CFileFLV::StreamTimeOf(uint64_t nTime) const {
    const int64_t nTarget =
        m_bRelativeTime != 0 ? static_cast<int64_t>(nTime - m_fileInfo.nStartTime) : static_cast<int64_t>(nTime);
    // The origin is 0 or negative; a target below what it can be moved by
    // stays at the smallest time.
    const int64_t nStreamUs = nTarget < std::numeric_limits<int64_t>::min() - m_nTimeOriginUs
                                  ? std::numeric_limits<int64_t>::min()
                                  : nTarget + m_nTimeOriginUs;
    return av_rescale_q(nStreamUs, kMicroseconds, m_pFormat->streams[m_nVideoIndex]->time_base);
}

// A stream time counted from the recording's zero; the origin is 0 or
// negative, and a time past what it can be moved by stays at the largest.
int64_t CFileFLV::TimeFromOrigin(int64_t nStreamUs) const {
    return nStreamUs > std::numeric_limits<int64_t>::max() + m_nTimeOriginUs ? std::numeric_limits<int64_t>::max()
                                                                             : nStreamUs - m_nTimeOriginUs;
}

// The frame time that ReadFrame gives a video packet of this stream time.
int64_t CFileFLV::FrameTimeOf(int64_t nStreamTime) const {
    return FrameTimeOfUs(av_rescale_q(nStreamTime, m_pFormat->streams[m_nVideoIndex]->time_base, kMicroseconds));
}

// The frame time of a stream time in microseconds: counted from the stream's
// zero (a time before it, decoder delay, counts as it), and moved onto the
// start time when the file's times are relative. Before the time domain is
// decided, a time below the start time is taken as relative.
int64_t CFileFLV::FrameTimeOfUs(int64_t nStreamUs) const {
    const int64_t nFromOrigin = TimeFromOrigin(nStreamUs);
    const uint64_t nTime = static_cast<uint64_t>(std::max<int64_t>(0, nFromOrigin));
    const bool bRelative = m_bTimeDomainKnown ? m_bRelativeTime != 0 : IsRelativeFirstTime(nFromOrigin);
    const uint64_t nFrameTime = bRelative ? nTime + m_fileInfo.nStartTime : nTime;
    return static_cast<int64_t>(std::min<uint64_t>(nFrameTime, std::numeric_limits<int64_t>::max()));
}

// Times beyond what a signed 64-bit time holds lie beyond every recording.
int CFileFLV::SeekIFrame(uint64_t nTime, int) {
    if (m_pFormat == nullptr || m_nVideoIndex < 0) return 1;
    if (nTime > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return 1;
    const ReadPosition before = m_readPosition;
    const uint64_t nBeforePos = m_nCurPos;
    const uint64_t nMovesBefore = DemuxerMoves();
    KeyFrame key;
    if (FindKeyFrame(static_cast<int64_t>(nTime), KeyQuestion::AtOrAfter, &key) != Answer::Found || !PositionAt(key)) {
        if (DemuxerMoves() != nMovesBefore) RestoreReadPosition(before, nBeforePos);
        return 1;
    }
    m_nCurPos = nTime;
    m_readPosition = ReadPosition{ReadPosition::Kind::AtKey, key};
    return 0;
}

int64_t CFileFLV::SeekIFrameAndGetPts(int64_t nTime) {
    return SeekIFrame(static_cast<uint64_t>(nTime), 0) == 0 ? nTime : 0;
}

int CFileFLV::BackwardIFrame(FrameInfo* pFrame, FrameInfo* pFrame2) { return StepIFrame(pFrame, pFrame2, false); }

int CFileFLV::ForwardIFrame(FrameInfo* pFrame, FrameInfo* pFrame2) { return StepIFrame(pFrame, pFrame2, true); }

// The key frame after (before) the current position, read into the record.
int CFileFLV::StepIFrame(FrameInfo* pFrame, FrameInfo* pFrame2, bool bForward) {
    const uint64_t nOrigin = m_nCurPos;
    if (static_cast<int64_t>(nOrigin) <= 0 || m_pFormat == nullptr || pFrame == nullptr) return 1;
    if (m_nVideoIndex < 0) return 1;
    const FrameInfo callerFrame = *pFrame;
    const ReadPosition before = m_readPosition;
    const uint64_t nMovesBefore = DemuxerMoves();
    for (int nTry = 0; nTry < kMaxDeliveries; ++nTry) {
        KeyFrame key;
        const KeyQuestion question = bForward ? KeyQuestion::After : KeyQuestion::Before;
        if (FindKeyFrame(static_cast<int64_t>(nOrigin), question, &key) != Answer::Found) break;
        const DeliveryOutcome outcome = DeliverKeyFrame(key, callerFrame, pFrame, pFrame2);
        if (outcome == DeliveryOutcome::Delivered) return 0;
        if (outcome == DeliveryOutcome::Failed) break;
        m_keyFrames.Forget(key);
    }
    // No key frame there: reading goes on where it stood, the record as the
    // caller gave it.
    *pFrame = callerFrame;
    if (DemuxerMoves() != nMovesBefore) RestoreReadPosition(before, nOrigin);
    return 1;
}

void CFileFLV::NoteReadPacket(const AVPacket* pPacket) {
    m_readPosition.kind = ReadPosition::Kind::AfterPacket;
    m_readPosition.nStream = pPacket->stream_index;
    m_readPosition.nDts = pPacket->dts != AV_NOPTS_VALUE ? pPacket->dts : pPacket->pts;
    m_readPosition.nPos = pPacket->pos;
}

// Puts the demuxer back where a seek or a step found it, so that the next
// ReadFrame delivers what it would have delivered without that call.
void CFileFLV::RestoreReadPosition(const ReadPosition& position, uint64_t nCurPos) {
    const KeepingDecoders keep(&m_bKeepDecoders);
    switch (position.kind) {
        case ReadPosition::Kind::Start:
            if (CanSeekByByte()) {
                SeekDemuxer(m_nVideoIndex, 0, AVSEEK_FLAG_BYTE);
            } else {
                Rewind();
            }
            break;
        case ReadPosition::Kind::AtKey:
            PositionAt(position.key);
            break;
        case ReadPosition::Kind::AfterPacket:
            // A packet that does not come again (a container that gives
            // other packets from that position) leaves reading just before
            // it rather than at the end of the file.
            if (PositionBeforePacket(position) && !ReadThroughPacket(position)) PositionBeforePacket(position);
            break;
    }
    m_readPosition = position;
    m_nCurPos = nCurPos;
    m_lastRead = LastRead{};
}

// At the packet's byte position where the container is read by byte, else
// at the key frame at or before its decode time.
bool CFileFLV::PositionBeforePacket(const ReadPosition& position) {
    if (CanSeekByByte() && position.nPos >= 0) return SeekDemuxer(m_nVideoIndex, position.nPos, AVSEEK_FLAG_BYTE) >= 0;
    if (position.nStream < 0 || static_cast<unsigned>(position.nStream) >= m_pFormat->nb_streams) return false;
    const int64_t nTime = av_rescale_q(position.nDts, m_pFormat->streams[position.nStream]->time_base,
                                       m_pFormat->streams[m_nVideoIndex]->time_base);
    return SeekDemuxer(m_nVideoIndex, nTime, AVSEEK_FLAG_BACKWARD) >= 0 || Rewind();
}

// Reads up to and including the packet; false when it does not come within
// the packets that may lie between a key frame and it.
bool CFileFLV::ReadThroughPacket(const ReadPosition& position) {
    AVPacket* pPacket = m_pPacket.get();
    for (int n = 0; n < kMaxReadsToKeyFrame; ++n) {
        if (ReadPacket(pPacket) < 0) return false;
        PacketUnref unref(pPacket);
        const int64_t nDts = pPacket->dts != AV_NOPTS_VALUE ? pPacket->dts : pPacket->pts;
        const bool bSamePosition = position.nPos < 0 || pPacket->pos < 0 || pPacket->pos == position.nPos;
        if (pPacket->stream_index == position.nStream && nDts == position.nDts && bSamePosition) return true;
    }
    return false;
}

CKeyFrameMap::Answer CFileFLV::AskMap(int64_t nTime, KeyQuestion question, KeyFrame* pKey) const {
    switch (question) {
        case KeyQuestion::AtOrAfter:
            return m_keyFrames.FirstAfter(nTime, true, pKey);
        case KeyQuestion::After:
            return m_keyFrames.FirstAfter(nTime, false, pKey);
        case KeyQuestion::Before:
        default:
            return m_keyFrames.LastBefore(nTime, pKey);
    }
}

// Answers from the map, reading runs of packets until the map can answer:
// each run starts before the stretch the question needs, further back each
// time, the last one at the start of the file.
CKeyFrameMap::Answer CFileFLV::FindKeyFrame(int64_t nTime, KeyQuestion question, KeyFrame* pKey) {
    const KeepingDecoders keep(&m_bKeepDecoders);
    // Reading must start at or before this decode time. Backward, a stretch
    // already read up to nTime holds no key frame before it, or the map would
    // have answered: the run starts before that stretch.
    int64_t nNeeded = nTime - m_keyFrames.ReorderDelay();
    int64_t nStretch = 0;
    if (question == KeyQuestion::Before) {
        const bool bHeld = m_keyFrames.StretchStart(nTime, &nStretch);
        nNeeded = bHeld && nStretch > std::numeric_limits<int64_t>::min() ? std::min(nStretch - 1, nTime) : nTime;
    }
    // Backward, nothing read after nTime can settle the question.
    const int64_t nStopAfter = question == KeyQuestion::Before ? nTime : std::numeric_limits<int64_t>::max();
    for (int nRun = 0; nRun < kMaxRunsPerQuestion; ++nRun) {
        const Answer answer = AskMap(nTime, question, pKey);
        if (answer != Answer::Unknown) return answer;
        if (question != KeyQuestion::Before) nNeeded = std::min(nNeeded, nTime - m_keyFrames.ReorderDelay());
        KeyFrame anchor;
        anchor.nDecodeTime = std::numeric_limits<int64_t>::max();
        const bool bFromStart = nRun == kMaxRunsPerQuestion - 1 || !FindAnchor(nNeeded, &anchor);
        if (bFromStart ? !Rewind() : !PositionAt(anchor)) return Answer::Unknown;
        ReadRun(bFromStart, std::max(anchor.nDecodeTime, nNeeded), nStopAfter,
                [&] { return AskMap(nTime, question, pKey) != Answer::Unknown; });
        // A run that found nothing to settle the question started too late:
        // the next one starts before this one.
        if (!bFromStart) nNeeded = std::min(nNeeded, anchor.nDecodeTime - 1);
    }
    return AskMap(nTime, question, pKey);
}

// A position whose packets start at or before nDecodeTime: from the map, or
// an entry of the demuxer's index (checked when it is read, see ReadRun).
bool CFileFLV::FindAnchor(int64_t nDecodeTime, KeyFrame* pAnchor) const {
    KeyFrame known;
    const bool bKnown = m_keyFrames.AnchorFor(nDecodeTime, &known);
    KeyFrame indexed;
    const bool bIndexed = IndexEntryBefore(nDecodeTime, &indexed);
    if (!bKnown && !bIndexed) return false;
    *pAnchor = (bKnown && (!bIndexed || known.nDecodeTime >= indexed.nDecodeTime)) ? known : indexed;
    return true;
}

bool CFileFLV::IndexEntryBefore(int64_t nDecodeTime, KeyFrame* pEntry) const {
    if (m_bIndexMisleads || nDecodeTime <= 0) return false;
    AVStream* pStream = m_pFormat->streams[m_nVideoIndex];
    const AVIndexEntry* pFound = avformat_index_get_entry_from_timestamp(
        pStream, StreamTimeOf(static_cast<uint64_t>(nDecodeTime)), AVSEEK_FLAG_BACKWARD);
    if (pFound == nullptr || pFound->pos < 0) return false;
    pEntry->nTime = FrameTimeOf(pFound->timestamp);
    pEntry->nDecodeTime = pEntry->nTime;
    pEntry->nPos = pFound->pos;
    pEntry->nSeekTime = pFound->timestamp;
    return pEntry->nDecodeTime <= nDecodeTime;
}

// Moves the demuxer so that the next packet read is the given one, or for
// containers that seek by time, the key frame at or before it.
bool CFileFLV::PositionAt(const KeyFrame& packet) {
    const bool bMoved = CanSeekByByte() && packet.nPos >= 0
                            ? SeekDemuxer(m_nVideoIndex, packet.nPos, AVSEEK_FLAG_BYTE) >= 0
                            : SeekDemuxer(m_nVideoIndex, packet.nSeekTime, AVSEEK_FLAG_BACKWARD) >= 0;
    if (bMoved && !m_bKeepDecoders) m_nPicturesFrom = packet.nTime;
    return bMoved;
}

// Reads packets from where the demuxer stands and notes the video packets in
// the map until bDone(), a decode time after nStopAfter, or the end of the
// file. A run that is not from the
// start must begin at or before nStartBy; when its first video packet comes
// later, the position it started from (an index entry) was wrong, and the
// index is not trusted again.
void CFileFLV::ReadRun(bool bFromStart, int64_t nStartBy, int64_t nStopAfter, const std::function<bool()>& bDone) {
    AVPacket* pPacket = m_pPacket.get();
    m_keyFrames.BeginRun(bFromStart);
    bool bFirst = true;
    for (int n = 0; n < kMaxPacketsPerRun; ++n) {
        if (ReadPacket(pPacket) < 0) {
            m_keyFrames.EndRun(true);
            return;
        }
        PacketUnref unref(pPacket);
        if (pPacket->stream_index != m_nVideoIndex) continue;
        if (pPacket->pts == AV_NOPTS_VALUE && pPacket->dts == AV_NOPTS_VALUE) continue;
        const int64_t nPts = pPacket->pts != AV_NOPTS_VALUE ? pPacket->pts : pPacket->dts;
        const int64_t nDts = pPacket->dts != AV_NOPTS_VALUE ? pPacket->dts : pPacket->pts;
        const bool bKey = (pPacket->flags & AV_PKT_FLAG_KEY) != 0 && pPacket->size > 0 &&
                          pPacket->pts != AV_NOPTS_VALUE && !IsRejectedFlvHevcPacket(pPacket);
        const KeyFrame packet{FrameTimeOf(nPts), FrameTimeOf(nDts), pPacket->pos, bKey ? nPts : nDts};
        if (bFirst && !bFromStart && packet.nDecodeTime > nStartBy) {
            m_bIndexMisleads = true;
            break;
        }
        bFirst = false;
        m_keyFrames.AddVideoPacket(packet, bKey);
        if (bDone() || packet.nDecodeTime > nStopAfter) break;
    }
    m_keyFrames.EndRun(false);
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
