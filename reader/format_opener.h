// Opening FFmpeg's format context over the demuxer's input: the probe of the
// first bytes, the stream analysis (in full, or from the first packets where
// they tell all that the information needs), and the two openings that FLV
// needs beyond FFmpeg's own (MPEG-4 part 2 with the codec forced, H.264 whose
// first picture comes before its configuration).
#pragma once

#include <cstdint>
#include <string>

#include "reader/container_probe.h"
#include "reader/ffmpeg_ptr.h"
#include "reader/input/demuxer_input.h"

// How much of the file the opening analyses: all that FFmpeg's stream
// analysis reads, or, for the information only, the first packets where
// they tell all that the information needs.
enum class DemuxerAnalysis { Full, FirstPackets };

// What the opening learned beside the format context.
struct OpeningFacts {
    // The streams were analysed from the first packets only.
    bool bFirstPacketsOnly = false;
    // The FLV metadata states the frame rate.
    bool bFlvStatesRate = false;
    // The streams the analysis made.
    unsigned nStreamsAnalysed = 0;
    // The duration that an FLV file's first onMetaData states (microseconds),
    // 0 when its head shows none.
    int64_t nFlvHeadDurationUs = 0;
};

bool IsFlvFormat(const AVInputFormat* pFormat);

class CFormatOpener {
public:
    // Opens into the demuxer's contexts; the IO context outlives the format
    // context that reads through it.
    CFormatOpener(CDemuxerInput* pInput, IoContextPtr* pIo, FormatContextPtr* pFormat, OpeningFacts* pFacts)
        : m_pInput(pInput), m_pIo(pIo), m_pFormat(pFormat), m_pFacts(pFacts) {}

    // Opens the input anew with the given video codec forced (none: as the
    // probe finds it). path is only the name the probes look at.
    bool Open(const std::string& path, AVCodecID nForcedVideoCodec, DemuxerAnalysis analysis,
              bool bConfigurationFirst = false);
    // An FLV file of MPEG-4 part 2 video opened without the codec forced.
    bool HasFlvMpeg4Video() const;

private:
    ProbedContainer ProbeFirstBytes(const std::string& path);
    bool FindForcedStreamInfo();
    bool FindStreamInfoFromConfiguration();
    bool HasVideoConfiguration() const;
    // A video stream, of the given codec unless that is none.
    bool HasVideoStream(AVCodecID nCodec = AV_CODEC_ID_NONE) const;
    bool AnalyseFirstPackets();
    bool FirstPacketsTellAll(bool bAudio) const;
    void NotePictureSize(const AVPacket* pPacket);

    CDemuxerInput* m_pInput;
    IoContextPtr* m_pIo;
    FormatContextPtr* m_pFormat;
    OpeningFacts* m_pFacts;
    // The flags byte of the FLV header, -1 when the file is not sure to be FLV.
    int m_nFlvHeaderFlags = -1;
};

// Any audio or video stream, also one that the stream analysis did not see
// (it appears in the file after the packets analysed).
bool IsMediaStream(const AVFormatContext* pFormat, int nStream);
// A stream appeared after the first nAnalysed that the analysis made (its
// first tag came later): the streams and their first times were not all seen.
bool StreamAppearedAfterAnalysis(const AVFormatContext* pFormat, unsigned nAnalysed);
