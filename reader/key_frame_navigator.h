// Seeks and key-frame steps over the demuxer.
//
// Which key frames a recording holds is learned by reading its packets (see
// reader/key_frame_map.h): a question about the key frame after or before a
// time is answered from what was read, and where that does not settle it,
// packets are read in a run from the nearest position known to lie before the
// stretch in question. A seek or step then costs a few seeks and the reading
// of what lies between, however far apart the key frames are, whatever the
// demuxer's index says and whether frames are reordered.
//
// The navigator also keeps where reading stands, so that a seek or a step
// that fails can put the demuxer back: at the start, at a key frame
// positioned at, or just after a packet read.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "reader/demuxer.h"
#include "reader/key_frame_map.h"
#include "reader/recording_times.h"

class CKeyFrameNavigator {
public:
    using KeyFrame = CKeyFrameMap::KeyFrame;
    using Answer = CKeyFrameMap::Answer;
    enum class Question { AtOrAfter, After, Before };

    // Where reading stands: a packet read is noted by its stream, decode time
    // in its own time base, and byte position.
    struct ReadPosition {
        enum class Kind { Start, AtKey, AfterPacket };
        Kind kind = Kind::Start;
        KeyFrame key;
        int nStream = -1;
        int64_t nDts = 0;
        int64_t nPos = -1;
        bool bVideoKey = false;  // the packet read is a video key frame
        int64_t nPts = 0;        // its presentation time, in its own time base
    };

    // Frame times are those of the recording's times.
    CKeyFrameNavigator(CDemuxer* pDemuxer, const CRecordingTimes* pTimes) : m_demuxer(*pDemuxer), m_times(*pTimes) {}
    CKeyFrameNavigator(const CKeyFrameNavigator&) = delete;
    CKeyFrameNavigator& operator=(const CKeyFrameNavigator&) = delete;

    // Forgets what was learned of a recording.
    void Reset();

    // The key frame at or after, after, or before a frame time, from the map
    // or by reading runs of packets; the demuxer is then left anywhere, and
    // the decoders are not told of its seeks.
    Answer Find(int64_t nTime, Question question, KeyFrame* pKey);
    // Moves the demuxer so that the next packet read is the given one, or for
    // containers that seek by time, the key frame at or before it.
    bool PositionAt(const KeyFrame& packet);
    // A key frame found by reading that does not hold up when read again.
    void Forget(const KeyFrame& key);
    // Steps by reading runs alone, never by walking the FLV tags (for tests
    // and fuzzers, which hold the walk against what it stands in for).
    void TurnTagWalkOff() { m_bTagWalkOff = true; }

    const ReadPosition& Position() const { return m_position; }
    void NoteStart() { m_position = ReadPosition{}; }
    void NoteAtKey(const KeyFrame& key) { m_position = ReadPosition{ReadPosition::Kind::AtKey, key}; }
    void NoteRead(const AVPacket* pPacket);
    // Puts the demuxer back where position was noted, so that the next read
    // gives what it would have given without the calls since; the decoders
    // are not told.
    void Restore(const ReadPosition& position);

private:
    Answer AskMap(int64_t nTime, Question question, KeyFrame* pKey) const;
    Answer FindByTags(int64_t nTime, bool bForward, KeyFrame* pKey);
    bool ReadKeyPacketAt(int64_t nPos, KeyFrame* pKey);
    Answer WalkToKey(bool bForward, KeyFrame* pKey);
    bool RunCanSettle(int64_t nTime, Question question) const;
    bool FindAnchor(int64_t nDecodeTime, KeyFrame* pAnchor) const;
    bool IndexEntryBefore(int64_t nDecodeTime, KeyFrame* pEntry) const;
    void ReadRun(bool bFromStart, int64_t nStartBy, int64_t nStopAfter, const std::function<bool()>& bDone);
    bool PositionBeforePacket(const ReadPosition& position);
    bool ReadThroughPacket(const ReadPosition& position);
    // A video stream time as a frame time, and back.
    int64_t FrameTimeOf(int64_t nStreamTime) const;
    int64_t StreamTimeOf(uint64_t nTime) const;

    CDemuxer& m_demuxer;
    const CRecordingTimes& m_times;
    CKeyFrameMap m_keyFrames;
    // A demuxer index found wrong once is not used again.
    bool m_bIndexMisleads = false;
    // A key frame found by walking the FLV tags that did not hold up: the
    // walk is not used again.
    bool m_bTagWalkMisleads = false;
    bool m_bTagWalkOff = false;
    int64_t m_nLastWalkedKeyPos = -1;
    // The key frame that the tags after it, to the end of the data, showed
    // to be the last.
    int64_t m_nLastKeyTagPos = -1;
    // Key frames found by walking, by the position of the key frame walked
    // from: a walk from one key frame to the next also tells the way back.
    std::map<int64_t, KeyFrame> m_nextByTags;
    std::map<int64_t, KeyFrame> m_previousByTags;
    ReadPosition m_position;
};
