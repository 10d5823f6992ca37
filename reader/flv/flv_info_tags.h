// FLV tags read for a recording's information without a demuxer: for each
// tag, whether FFmpeg's FLV demuxer would make a packet of it and with which
// times. Only what is certain is answered: a tag the demuxer would read
// differently (a resynchronisation after a size that does not match, a
// stream of another codec, the extended header, a second script tag, a
// packet type it refuses) or times that the reader's joins would move (a
// clock that steps back, reader/flv/flv_clock_joins.h) answers NotSure, and the
// caller asks the demuxer itself.
#pragma once

#include <cstdint>
#include <vector>

#include "reader/input/read_once_source.h"

struct FlvInfoPacket {
    bool bVideo = false;
    bool bKey = false;
    int64_t nPtsMs = 0;
    int64_t nDtsMs = 0;
};

enum class FlvTagOutcome { Packet, NoPacket, NotSure };

class CFlvInfoTags {
public:
    // The tags of an FLV file whose first tag, at nFirstTag, is its
    // onMetaData script tag.
    CFlvInfoTags(CReadOnceSource* pBytes, int64_t nFirstTag) : m_pBytes(pBytes), m_nFirstTag(nFirstTag) {}

    // Reads the tag at nPosition (it and its trailer lie before the end);
    // *pNext is the next tag's position.
    FlvTagOutcome Read(int64_t nPosition, int64_t* pNext, FlvInfoPacket* pPacket);

    // The tags read next run on from another position (a piece of the end):
    // their times are not held against those read before.
    void BeginRun() { m_nLastVideoDts = m_nLastAudioDts = -1; }

    // Streams the demuxer has made so far: it makes one at the first tag of
    // its kind that holds more than its first byte.
    bool HasAudioStream() const { return m_nAudioFlags >= 0; }
    bool HasVideoStream() const { return m_bVideoStream; }
    // The body of the first AVC sequence header (the configuration record).
    const std::vector<uint8_t>& AvcConfig() const { return m_avcConfig; }

private:
    FlvTagOutcome ReadVideo(int64_t nData, uint32_t nSize, int64_t nDts, FlvInfoPacket* pPacket);
    FlvTagOutcome ReadAudio(int64_t nData, uint32_t nSize, int64_t nDts, FlvInfoPacket* pPacket);
    bool TimesHoldStill(bool bVideo, int64_t nDts);

    CReadOnceSource* m_pBytes;
    int64_t m_nFirstTag;
    int m_nAudioFlags = -1;  // the first audio tag's first byte
    bool m_bVideoStream = false;
    std::vector<uint8_t> m_avcConfig;  // empty until a sequence header with a body
    // The latest decode time of each stream's packets so far, -1: none yet.
    int64_t m_nLastVideoDts = -1;
    int64_t m_nLastAudioDts = -1;
};
