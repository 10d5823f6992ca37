// The demuxer of a recording: its input, the container probe, FFmpeg's
// format context and the choice of the streams played. It hands on packets
// as the reader uses them: H.265 in FLV tags of codec id 12 and MPEG-4 part 2
// in FLV come out as any other container's would. Every packet read and every
// seek is counted, and every seek is told to whoever listens (the decoders
// that must forget what they hold).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reader/container_probe.h"
#include "reader/demuxer_input.h"
#include "reader/ffmpeg_ptr.h"
#include "reader/flv_clock_joins.h"
#include "reader/flv_enhanced.h"
#include "reader/flv_key_tag_walk.h"
#include "reader/flv_sequence_header.h"
#include "reader/input_source.h"
#include "reader/packet_repeat.h"
#include "reader/video_config_history.h"

// What the first enhanced FLV tags tell: the sequence start of the video
// and of the audio (their FourCC and configuration).
struct FlvExConfigs {
    bool bVideoWanted = false;
    bool bAudioWanted = false;
    uint32_t nVideoFourCc = 0;
    std::vector<uint8_t> videoConfig;
    std::vector<uint8_t> firstVideoFrame;  // the first coded frame after the sequence start
    uint32_t nAudioFourCc = 0;
    std::vector<uint8_t> audioConfig;
    std::vector<uint8_t> firstAudioFrame;  // the first coded audio frame
};

// The time base of FrameInfo and OpenFileInfo times: microseconds.
constexpr AVRational kMicroseconds = {1, 1000000};

class CDemuxer {
public:
    // How much of the file the opening analyses: all that FFmpeg's stream
    // analysis reads, or, for the information only, the first packets
    // where they tell all that the information needs.
    enum class Analysis { Full, FirstPackets };

    CDemuxer() = default;
    CDemuxer(const CDemuxer&) = delete;
    CDemuxer& operator=(const CDemuxer&) = delete;

    // Opens the file (or, when the demuxer is open, the input it already
    // reads) with its streams found: a video stream is required. path names
    // the file also to FFmpeg's probes, which look at its extension.
    bool Open(const std::string& path, Analysis analysis);
    // Opens bytes from memory or elsewhere, as Open opens a file's.
    bool Open(std::unique_ptr<CInputSource> source, const std::string& name, Analysis analysis);
    // Drops the format context and the streams. The input stays open: its
    // identity and the bytes read remain to be asked, and a further opening
    // of the same reader opens its file anew.
    void Close();
    bool IsOpen() const { return m_pFormat != nullptr; }

    // Called on every seek that moves the demuxer.
    void SetSeekListener(std::function<void()> listener) { m_onSeek = std::move(listener); }
    // While one lives, seeks are not told to the listener: the search for a
    // key frame, and putting reading back after one that failed, move the
    // demuxer without the decoders forgetting what they hold, so that
    // reading goes on as if the search had not been.
    class QuietSeeks {
    public:
        explicit QuietSeeks(CDemuxer* pDemuxer) : m_pDemuxer(pDemuxer), m_bBefore(pDemuxer->m_bQuiet) {
            pDemuxer->m_bQuiet = true;
        }
        ~QuietSeeks() { m_pDemuxer->m_bQuiet = m_bBefore; }
        QuietSeeks(const QuietSeeks&) = delete;
        QuietSeeks& operator=(const QuietSeeks&) = delete;

    private:
        CDemuxer* m_pDemuxer;
        bool m_bBefore;
    };

    AVFormatContext* Format() const { return m_pFormat.get(); }
    int VideoIndex() const { return m_nVideoIndex; }
    int AudioIndex() const { return m_nAudioIndex; }
    const AVStream* VideoStream() const { return m_pFormat->streams[m_nVideoIndex]; }
    AVStream* VideoStream() { return m_pFormat->streams[m_nVideoIndex]; }
    const AVStream* Stream(int nIndex) const { return m_pFormat->streams[nIndex]; }
    // The codec parameters of a stream as the reader decodes it: those of an
    // enhanced FLV stream are the demuxer's own, since FFmpeg must keep
    // reading that stream's tags as tags of an unknown codec.
    const AVCodecParameters* Codec(int nIndex) const;
    // Any audio or video stream, also one that the stream analysis did not
    // see (it appears in the file after the packets analysed).
    bool IsMediaStream(int nStream) const;
    bool IsFlv() const;
    // Byte positions mean something only to demuxers that find the next
    // packet from any position; the others (Matroska, MP4, ...) are rewound
    // by time.
    bool CanSeekByByte() const;
    // The FLV metadata states the frame rate.
    bool FlvStatesRate() const { return m_bFlvStatesRate; }
    // The duration that an FLV file's first onMetaData states (microseconds),
    // 0 when its head shows none.
    int64_t FlvHeadDurationUs() const { return m_nFlvHeadDurationUs; }
    // The streams were analysed from the first packets only.
    bool FirstPacketsOnly() const { return m_bFirstPacketsOnly; }

    // The packet that readers of the demuxer read into; nullptr when closed.
    AVPacket* Packet() const { return m_pPacket.get(); }
    int ReadPacket(AVPacket* pPacket);
    // Every seek of the demuxer goes through here, so that it is counted.
    // A byte seek back to a packet kept by KeepForRepeat is counted and told
    // like any other, but the next read gives the kept packet.
    int Seek(int nStream, int64_t nTimestamp, int nFlags);
    // Keeps the packet just read when it is the first since a byte seek to
    // its position (reader/packet_repeat.h).
    void KeepForRepeat(const AVPacket* pPacket) {
        if (!m_bRepeatOff) m_repeat.Keep(pPacket);
    }
    // Every seek reads afresh (for tests and fuzzers, which hold the repeat
    // against what it stands in for).
    void TurnPacketRepeatOff() { m_bRepeatOff = true; }
    // Back to the start of the file: by byte where that is reliable, else by
    // time, else (streams without times, such as raw H.264) by byte after all.
    bool Rewind();
    // An H.265 packet of codec id 12, or a video packet of an enhanced FLV
    // tag, that did not hold up when it was read.
    bool IsRejectedPacket(const AVPacket* pPacket) const {
        return (m_bFlvHevc || m_nFlvExVideo != 0) && (pPacket->flags & AV_PKT_FLAG_CORRUPT) != 0;
    }
    // The decoder of codec-12 H.265 and of enhanced FLV video learns the
    // coded size from the configuration record; the demuxer never saw it.
    void NoteCodedSize(const AVCodecContext* pDecoder);
    // The configuration record (AVC or HEVC) that a video packet needs: the
    // one of the last sequence header before it in the file; nullptr for
    // codecs without one. Where the FLV tags right before the packet are not
    // known (a seek passed over them), they are walked back to the nearest
    // header or known tag, at most 512 of them; beyond, the last header
    // known before the packet is taken.
    CVideoConfigHistory::ConfigPtr VideoConfigFor(const AVPacket* pPacket);

    // The position of the first of the last complete FLV tags within the
    // last nWindow bytes.
    bool FindFlvTailEntry(int64_t nWindow, int64_t* pPosition);
    // The next video key-frame tag after the one at nFrom, found by walking
    // the FLV tags' headers (reader/flv_key_tag_walk.h); kNoFlvKeyTag when
    // there is none, -1 when not sure.
    int64_t FindNextFlvKeyTag(int64_t nFrom);
    // The same backward: the last video key-frame tag before the one at nFrom.
    int64_t FindPreviousFlvKeyTag(int64_t nFrom);
    // Reads every packet of an FLV file once and learns where the clock of
    // its video or audio steps back (reader/flv_clock_joins.h); from then on
    // the packets' times run on across those steps. True when there is such
    // a step. The demuxer is left at the start.
    bool JoinFlvClockSteps();
    bool HasClockJoins() const { return m_bJoinsApplied; }
    // A stream appeared after the analysis of the first packets (its first
    // tag came later): the streams and their first times were not all seen.
    bool StreamAppearedAfterAnalysis() const;
    // Bytes of the input, from FFmpeg's own view (-1 when unknown).
    int64_t InputSize() const;

    uint64_t SeekCount() const { return m_nSeeks; }
    uint64_t PacketReadCount() const { return m_nPacketsRead; }
    // Seeks and packet reads so far: a call that made none left the demuxer
    // where it was.
    uint64_t Moves() const { return m_nSeeks + m_nPacketsRead; }
    const std::optional<platform::FileIdentity>& Identity() const { return m_input.Identity(); }
    uint64_t BytesRead() const { return m_input.BytesRead(); }
    uint64_t ReadCount() const { return m_input.ReadCount(); }

private:
    int ReadFormatPacket(AVPacket* pPacket);
    bool OpenStreams(const std::string& path, Analysis analysis);
    bool OpenFormat(const std::string& path, AVCodecID nForcedVideoCodec, Analysis analysis,
                    bool bConfigurationFirst = false);
    ProbedContainer ProbeFirstBytes(const std::string& path);
    void NoteSeek();
    void FindStreams();
    bool HasFlvMpeg4Video() const;
    bool FindForcedStreamInfo();
    bool FindStreamInfoFromConfiguration();
    bool HasVideoConfiguration() const;
    // A video stream, of the given codec unless that is none.
    bool HasVideoStream(AVCodecID nCodec = AV_CODEC_ID_NONE) const;
    void SetUpFlvHevc();
    bool FindFlvHevcConfig(std::vector<uint8_t>* pRecord);
    bool RestoreForcedVideoCodec();
    bool AdaptFlvHevcPacket(AVPacket* pPacket);
    bool SetUpFlvEnhanced();
    bool FindFlvExConfigs(FlvExConfigs* pConfigs);
    static void DecodeOneFrame(AVCodecContext* pDecoder, const std::vector<uint8_t>& frame);
    static void TakeFlvExAudioFormat(AVCodecParameters* pAudio, const std::vector<uint8_t>& firstFrame);
    bool NoteFlvExPacket(const AVPacket* pPacket, FlvExConfigs* pConfigs);
    bool SetUpFlvExVideo(const FlvExConfigs& configs);
    void SetUpFlvExAudio(const FlvExConfigs& configs);
    void ForgetFlvEnhanced();
    void FindFlvExPictureSize(const std::vector<uint8_t>& frame);
    bool AdaptPacket(AVPacket* pPacket);
    void JoinFlvTimes(AVPacket* pPacket) const;
    void ResetVideoConfigs();
    void NoteNewExtradata(const AVPacket* pPacket);
    int LengthSizeAt(const AVPacket* pPacket, int nFirst) const;
    void NoteReadPosition(int64_t nPosition);
    void SettleVideoConfigAt(int64_t nPosition);
    void FindSequenceHeaderBefore(int64_t nPosition);
    bool CheckVideoRecord(const std::vector<uint8_t>& record, int* pLengthSize) const;
    bool ReadFlvFirstByte(const AVPacket* pPacket, uint8_t* pByte);
    bool AdaptFlvExPacket(AVPacket* pPacket);
    bool AdaptFlvExVideoPacket(AVPacket* pPacket, const FlvExPacket& split);
    void NoteFlvExSequenceStart(int64_t nPosition, const FlvExPacket& split);
    bool AnalyseFirstPackets();
    bool FirstPacketsTellAll(bool bAudio) const;
    void NotePictureSize(const AVPacket* pPacket);
    FlvByteReader InputReader();

    // The input and the IO context the demuxer reads it through; both
    // outlive the format context that uses them.
    CDemuxerInput m_input;
    IoContextPtr m_pIo;
    FormatContextPtr m_pFormat;
    PacketPtr m_pPacket;
    CPacketRepeat m_repeat;
    CFlvWalkReader m_walkReader{[this](int64_t nPosition, uint8_t* pBytes, size_t nBytes) {
        return m_input.ReadAt(nPosition, pBytes, nBytes);
    }};
    std::function<void()> m_onSeek;
    bool m_bQuiet = false;
    bool m_bRepeatOff = false;
    int m_nVideoIndex = -1;
    int m_nAudioIndex = -1;
    bool m_bFirstPacketsOnly = false;
    // The flags byte of the FLV header, -1 when the file is not sure to be FLV.
    int m_nFlvHeaderFlags = -1;
    bool m_bFlvStatesRate = false;
    // The video is H.265 in FLV tags of codec id 12, whose packets are
    // adapted as they are read; NAL length size from its record (0: none).
    bool m_bFlvHevc = false;
    int m_nHevcLengthSize = 0;
    // The FourCCs of the video and the audio of enhanced FLV tags whose
    // packets are adapted as they are read (0: none), and the NAL length size
    // of length-prefixed H.265 or H.264 (0: none).
    uint32_t m_nFlvExVideo = 0;
    uint32_t m_nFlvExAudio = 0;
    int m_nExLengthSize = 0;
    CodecParametersPtr m_pExVideoCodec;
    CodecParametersPtr m_pExAudioCodec;
    // Where the clock of an FLV file steps back, once learned and applied.
    CFlvClockJoins m_clockJoins;
    bool m_bJoinsApplied = false;
    // The streams the opening's analysis made.
    unsigned m_nStreamsAnalysed = 0;
    // The sequence headers of the video met so far, by position, and the
    // kind of header an FLV video stream has (none: not walked to).
    CVideoConfigHistory m_videoConfigs;
    FlvHeaderKind m_headerKind;
    // The duration that an FLV file's first onMetaData states (0: none).
    int64_t m_nFlvHeadDurationUs = 0;
    // Where reading stands since the last seek: the position of the last
    // packet read, or where a byte seek put the demuxer (-1: not known).
    int64_t m_nReadFrom = -1;
    bool m_bReadFromSeek = false;
    // Counted over the demuxer's life, across openings.
    uint64_t m_nSeeks = 0;
    uint64_t m_nPacketsRead = 0;
};
