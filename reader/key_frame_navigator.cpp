#include "reader/key_frame_navigator.h"

#include <algorithm>
#include <limits>

#include "reader/flv/flv_key_tag_walk.h"

namespace {

// Runs of reading that one question may take: from the end of what is
// known, from an earlier position, and at last from the start of the file.
constexpr int kMaxRunsPerQuestion = 4;
// Packets one run reads at most; a file that holds more between two key
// frames is damaged beyond use.
constexpr int kMaxPacketsPerRun = 4000000;
// Packets read after positioning before a packet until it comes again.
constexpr int kMaxReadsToPacket = 4096;

}  // namespace

void CKeyFrameNavigator::Reset() {
    m_keyFrames = CKeyFrameMap();
    m_bIndexMisleads = false;
    m_bTagWalkMisleads = false;
    m_nLastWalkedKeyPos = -1;
    m_nLastKeyTagPos = -1;
    m_nextByTags.clear();
    m_previousByTags.clear();
    m_position = ReadPosition{};
}

int64_t CKeyFrameNavigator::FrameTimeOf(int64_t nStreamTime) const {
    return m_times.FrameTimeOf(av_rescale_q(nStreamTime, m_demuxer.VideoStream()->time_base, kMicroseconds));
}

int64_t CKeyFrameNavigator::StreamTimeOf(uint64_t nTime) const {
    return av_rescale_q(m_times.StreamTimeOf(nTime), kMicroseconds, m_demuxer.VideoStream()->time_base);
}

void CKeyFrameNavigator::NoteRead(const AVPacket* pPacket) {
    m_position.kind = ReadPosition::Kind::AfterPacket;
    m_position.nStream = pPacket->stream_index;
    m_position.nDts = pPacket->dts != AV_NOPTS_VALUE ? pPacket->dts : pPacket->pts;
    m_position.nPos = pPacket->pos;
    m_position.bVideoKey = pPacket->stream_index == m_demuxer.VideoIndex() && (pPacket->flags & AV_PKT_FLAG_KEY) != 0 &&
                           pPacket->pts != AV_NOPTS_VALUE;
    m_position.nPts = pPacket->pts;
}

void CKeyFrameNavigator::Forget(const KeyFrame& key) {
    if (key.nPos >= 0 && key.nPos == m_nLastWalkedKeyPos) m_bTagWalkMisleads = true;
    m_keyFrames.Forget(key);
}

void CKeyFrameNavigator::Restore(const ReadPosition& position) {
    const CDemuxer::QuietSeeks quiet(&m_demuxer);
    switch (position.kind) {
        case ReadPosition::Kind::Start:
            if (m_demuxer.CanSeekByByte()) {
                m_demuxer.Seek(m_demuxer.VideoIndex(), 0, AVSEEK_FLAG_BYTE);
            } else {
                m_demuxer.Rewind();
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
    m_position = position;
}

// At the packet's byte position where the container is read by byte, else
// at the key frame at or before its decode time.
bool CKeyFrameNavigator::PositionBeforePacket(const ReadPosition& position) {
    const int nVideo = m_demuxer.VideoIndex();
    if (m_demuxer.CanSeekByByte() && position.nPos >= 0) {
        return m_demuxer.Seek(nVideo, position.nPos, AVSEEK_FLAG_BYTE) >= 0;
    }
    if (position.nStream < 0 || static_cast<unsigned>(position.nStream) >= m_demuxer.Format()->nb_streams) {
        return false;
    }
    const int64_t nTime = av_rescale_q(position.nDts, m_demuxer.Format()->streams[position.nStream]->time_base,
                                       m_demuxer.VideoStream()->time_base);
    return m_demuxer.Seek(nVideo, nTime, AVSEEK_FLAG_BACKWARD) >= 0 || m_demuxer.Rewind();
}

// Reads up to and including the packet; false when it does not come within
// the packets that may lie between a key frame and it.
bool CKeyFrameNavigator::ReadThroughPacket(const ReadPosition& position) {
    AVPacket* pPacket = m_demuxer.Packet();
    for (int n = 0; n < kMaxReadsToPacket; ++n) {
        if (m_demuxer.ReadPacket(pPacket) < 0) return false;
        PacketUnref unref(pPacket);
        const int64_t nDts = pPacket->dts != AV_NOPTS_VALUE ? pPacket->dts : pPacket->pts;
        const bool bSamePosition = position.nPos < 0 || pPacket->pos < 0 || pPacket->pos == position.nPos;
        if (pPacket->stream_index == position.nStream && nDts == position.nDts && bSamePosition) return true;
    }
    return false;
}

CKeyFrameNavigator::Answer CKeyFrameNavigator::AskMap(int64_t nTime, Question question, KeyFrame* pKey) const {
    switch (question) {
        case Question::AtOrAfter:
            return m_keyFrames.FirstAfter(nTime, true, pKey);
        case Question::After:
            return m_keyFrames.FirstAfter(nTime, false, pKey);
        case Question::Before:
        default:
            return m_keyFrames.LastBefore(nTime, pKey);
    }
}

// Answers from the map, reading runs of packets until the map can answer:
// each run starts before the stretch the question needs, further back each
// time, the last one at the start of the file.
CKeyFrameNavigator::Answer CKeyFrameNavigator::Find(int64_t nTime, Question question, KeyFrame* pKey) {
    const CDemuxer::QuietSeeks quiet(&m_demuxer);
    if (question != Question::AtOrAfter && AskMap(nTime, question, pKey) == Answer::Unknown) {
        const Answer byTags = FindByTags(nTime, question == Question::After, pKey);
        if (byTags != Answer::Unknown) return byTags;
    }
    // Reading must start at or before this decode time. Backward, a stretch
    // already read up to nTime holds no key frame before it, or the map would
    // have answered: the run starts before that stretch.
    int64_t nNeeded = nTime - m_keyFrames.ReorderDelay();
    int64_t nStretch = 0;
    if (question == Question::Before) {
        const bool bHeld = m_keyFrames.StretchStart(nTime, &nStretch);
        nNeeded = bHeld && nStretch > std::numeric_limits<int64_t>::min() ? std::min(nStretch - 1, nTime) : nTime;
    }
    // Backward, nothing read after nTime can settle the question.
    const int64_t nStopAfter = question == Question::Before ? nTime : std::numeric_limits<int64_t>::max();
    for (int nRun = 0; nRun < kMaxRunsPerQuestion; ++nRun) {
        const Answer answer = AskMap(nTime, question, pKey);
        if (answer != Answer::Unknown) return answer;
        if (question != Question::Before) nNeeded = std::min(nNeeded, nTime - m_keyFrames.ReorderDelay());
        KeyFrame anchor;
        anchor.nDecodeTime = std::numeric_limits<int64_t>::max();
        const bool bFromStart = nRun == kMaxRunsPerQuestion - 1 || !FindAnchor(nNeeded, &anchor);
        if (bFromStart ? !m_demuxer.Rewind() : !PositionAt(anchor)) return Answer::Unknown;
        ReadRun(bFromStart, std::max(anchor.nDecodeTime, nNeeded), nStopAfter,
                [&] { return AskMap(nTime, question, pKey) != Answer::Unknown || !RunCanSettle(nTime, question); });
        // A run that found nothing to settle the question started too late:
        // the next one starts before this one.
        if (!bFromStart) nNeeded = std::min(nNeeded, anchor.nDecodeTime - 1);
    }
    return AskMap(nTime, question, pKey);
}

// Forward, a key frame after nTime may be decoded as early as nTime less the
// reordering seen so far: a run whose stretch begins after that (it began at
// a key frame, and B-frames showed a larger delay since) cannot settle the
// question however far it reads, and the next run starts before it.
bool CKeyFrameNavigator::RunCanSettle(int64_t nTime, Question question) const {
    return question == Question::Before || m_keyFrames.RunReachesBack(nTime - m_keyFrames.ReorderDelay());
}

// The key frame after (before) nTime when reading stands just after a key
// frame at or before (at or after) nTime: the next (previous) key-frame tag
// of an FLV file, found by its tags' headers (no packet between is read),
// then read as a packet to be sure of it and to learn its times. Key frames
// come in the file in the order of their times, so none beyond the one read
// can answer instead; forward, tags that all pass to the end of the data
// tell that there is none. A candidate that the demuxer does not give as a
// key frame at that position, or whose time does not answer, leaves the
// answer to the runs of reading.
CKeyFrameNavigator::Answer CKeyFrameNavigator::FindByTags(int64_t nTime, bool bForward, KeyFrame* pKey) {
    const ReadPosition& at = m_position;
    if (m_bTagWalkOff || m_bTagWalkMisleads || !m_demuxer.CanSeekByByte() ||
        at.kind != ReadPosition::Kind::AfterPacket || at.nStream != m_demuxer.VideoIndex() || !at.bVideoKey ||
        at.nPos < 0) {
        return Answer::Unknown;
    }
    const int64_t nAtTime = FrameTimeOf(at.nPts);
    if (bForward ? nAtTime > nTime : nAtTime < nTime) return Answer::Unknown;
    KeyFrame key;
    const Answer walked = WalkToKey(bForward, &key);
    if (walked != Answer::Found) return walked;
    if (bForward ? key.nTime <= nTime : key.nTime >= nTime) return Answer::Unknown;
    m_nLastWalkedKeyPos = key.nPos;
    *pKey = key;
    return Answer::Found;
}

// The next (previous) key frame from the one reading stands after: known
// from an earlier walk either way, else walked to and read. Each walk notes
// the way there and back; the notes are few (one a key frame), and a file of
// more key frames than kMaxWalkNotes starts them again. The last key frame,
// with none after it, is noted too.
CKeyFrameNavigator::Answer CKeyFrameNavigator::WalkToKey(bool bForward, KeyFrame* pKey) {
    constexpr size_t kMaxWalkNotes = 65536;
    const ReadPosition& at = m_position;
    std::map<int64_t, KeyFrame>& known = bForward ? m_nextByTags : m_previousByTags;
    if (const auto found = known.find(at.nPos); found != known.end()) {
        *pKey = found->second;
        return Answer::Found;
    }
    if (bForward && at.nPos == m_nLastKeyTagPos) return Answer::None;
    const int64_t nFound = bForward ? m_demuxer.Adapters().FindNextKeyTag(at.nPos, m_demuxer.Input().DataEnd())
                                    : m_demuxer.Adapters().FindPreviousKeyTag(at.nPos, m_demuxer.Input().DataEnd());
    if (nFound == kNoFlvKeyTag) {
        m_nLastKeyTagPos = at.nPos;
        return Answer::None;
    }
    if (nFound < 0 || !ReadKeyPacketAt(nFound, pKey)) return Answer::Unknown;
    if (m_nextByTags.size() >= kMaxWalkNotes) {
        m_nextByTags.clear();
        m_previousByTags.clear();
    }
    const KeyFrame from{FrameTimeOf(at.nPts), FrameTimeOf(at.nDts), at.nPos, at.nPts};
    (bForward ? m_nextByTags : m_previousByTags)[at.nPos] = *pKey;
    (bForward ? m_previousByTags : m_nextByTags)[pKey->nPos] = from;
    return Answer::Found;
}

// The packet at nPos, when the demuxer gives a video key frame there.
bool CKeyFrameNavigator::ReadKeyPacketAt(int64_t nPos, KeyFrame* pKey) {
    const int nVideo = m_demuxer.VideoIndex();
    if (m_demuxer.Seek(nVideo, nPos, AVSEEK_FLAG_BYTE) < 0) return false;
    AVPacket* pPacket = m_demuxer.Packet();
    if (m_demuxer.ReadPacket(pPacket) < 0) return false;
    PacketUnref unref(pPacket);
    const bool bKey = pPacket->stream_index == nVideo && pPacket->pos == nPos &&
                      (pPacket->flags & AV_PKT_FLAG_KEY) != 0 && pPacket->size > 0 && pPacket->pts != AV_NOPTS_VALUE &&
                      !m_demuxer.Adapters().IsRejected(pPacket);
    if (!bKey) return false;
    // Delivering the key frame seeks back to it: the demuxer then gives this
    // packet again instead of reading it again.
    m_demuxer.Repeat().Keep(pPacket);
    const int64_t nDts = pPacket->dts != AV_NOPTS_VALUE ? pPacket->dts : pPacket->pts;
    *pKey = KeyFrame{FrameTimeOf(pPacket->pts), FrameTimeOf(nDts), pPacket->pos, pPacket->pts};
    return true;
}

// A position whose packets start at or before nDecodeTime: from the map, or
// an entry of the demuxer's index (checked when it is read, see ReadRun).
bool CKeyFrameNavigator::FindAnchor(int64_t nDecodeTime, KeyFrame* pAnchor) const {
    KeyFrame known;
    const bool bKnown = m_keyFrames.AnchorFor(nDecodeTime, &known);
    KeyFrame indexed;
    const bool bIndexed = IndexEntryBefore(nDecodeTime, &indexed);
    if (!bKnown && !bIndexed) return false;
    *pAnchor = (bKnown && (!bIndexed || known.nDecodeTime >= indexed.nDecodeTime)) ? known : indexed;
    return true;
}

// FFmpeg indexes the times as the file has them: where the clock steps back,
// they are not the times the reader runs on.
bool CKeyFrameNavigator::IndexEntryBefore(int64_t nDecodeTime, KeyFrame* pEntry) const {
    if (m_bIndexMisleads || nDecodeTime <= 0 || m_demuxer.Adapters().HasClockJoins()) return false;
    AVStream* pStream = m_demuxer.Format()->streams[m_demuxer.VideoIndex()];
    const AVIndexEntry* pFound = avformat_index_get_entry_from_timestamp(
        pStream, StreamTimeOf(static_cast<uint64_t>(nDecodeTime)), AVSEEK_FLAG_BACKWARD);
    // The first entry is the file's first key frame: the few packets before
    // it cost little, and a run from the start also covers the decode times
    // before the key frame's, which its B-frames may need.
    if (pFound == nullptr || pFound->pos < 0 || pFound == avformat_index_get_entry(pStream, 0)) return false;
    pEntry->nTime = FrameTimeOf(pFound->timestamp);
    pEntry->nDecodeTime = pEntry->nTime;
    pEntry->nPos = pFound->pos;
    pEntry->nSeekTime = pFound->timestamp;
    return pEntry->nDecodeTime <= nDecodeTime;
}

bool CKeyFrameNavigator::PositionAt(const KeyFrame& packet) {
    const int nVideo = m_demuxer.VideoIndex();
    return m_demuxer.CanSeekByByte() && packet.nPos >= 0
               ? m_demuxer.Seek(nVideo, packet.nPos, AVSEEK_FLAG_BYTE) >= 0
               : m_demuxer.Seek(nVideo, packet.nSeekTime, AVSEEK_FLAG_BACKWARD) >= 0;
}

// Reads packets from where the demuxer stands and notes the video packets in
// the map until bDone(), a decode time after nStopAfter, or the end of the
// file. A run that is not from the start must begin at or before nStartBy;
// when its first video packet comes later, the position it started from (an
// index entry) was wrong, and the index is not trusted again.
void CKeyFrameNavigator::ReadRun(bool bFromStart, int64_t nStartBy, int64_t nStopAfter,
                                 const std::function<bool()>& bDone) {
    AVPacket* pPacket = m_demuxer.Packet();
    const int nVideo = m_demuxer.VideoIndex();
    m_keyFrames.BeginRun(bFromStart);
    bool bFirst = true;
    for (int n = 0; n < kMaxPacketsPerRun; ++n) {
        if (m_demuxer.ReadPacket(pPacket) < 0) {
            m_keyFrames.EndRun(true);
            return;
        }
        PacketUnref unref(pPacket);
        if (pPacket->stream_index != nVideo) continue;
        if (pPacket->pts == AV_NOPTS_VALUE && pPacket->dts == AV_NOPTS_VALUE) continue;
        const int64_t nPts = pPacket->pts != AV_NOPTS_VALUE ? pPacket->pts : pPacket->dts;
        const int64_t nDts = pPacket->dts != AV_NOPTS_VALUE ? pPacket->dts : pPacket->pts;
        const bool bKey = (pPacket->flags & AV_PKT_FLAG_KEY) != 0 && pPacket->size > 0 &&
                          pPacket->pts != AV_NOPTS_VALUE && !m_demuxer.Adapters().IsRejected(pPacket);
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
