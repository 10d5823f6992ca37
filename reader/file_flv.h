// The reader of FLV recordings over FFmpeg. It opens the containers a
// recording's video may come in (container_probe.h); recorders write FLV
// with H.264 video.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "reader/container_probe.h"
#include "reader/ffmpeg_ptr.h"
#include "reader/file_input.h"
#include "reader/key_frame_map.h"
#include "reader/rec_file.h"
#include "reader/zeroed_buffer.h"

// The time base of FrameInfo and OpenFileInfo times: microseconds.
constexpr AVRational kMicroseconds = {1, 1000000};

// Bytes of the frame buffer allocated with every reader. A larger payload or
// picture grows it; it never shrinks while the reader lives.
constexpr size_t FRAME_BUFFER_SIZE = 4194304;

class CMediaSpan;

class CFileFLV : public CRecFile {
public:
    CFileFLV();
    // A reader that is only ever opened for information (OpenForInfo): it
    // has no frame buffer.
    struct InfoOnly {};
    explicit CFileFLV(InfoOnly);
    ~CFileFLV() override;

    void GetVideoParam(VideoParam* pParam) override;
    void GetAudioParam(AudioParam* pParam) override;
    int Open(const char* szFileName, int nChn, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3) override;
    int Close() override;
    int SeekBegin() override;
    int ReadFrame(FrameInfo* pFrame, FrameInfo* pFrame2) override;
    int SeekIFrame(uint64_t nTime, int nIgnored) override;
    int BackwardIFrame(FrameInfo* pFrame, FrameInfo* pFrame2) override;
    int ForwardIFrame(FrameInfo* pFrame, FrameInfo* pFrame2) override;
    int64_t SeekIFrameAndGetPts(int64_t nTime) override;

    // Opens the file for its information only: m_fileInfo and the video
    // parameters come out as Open makes them, from the container's header,
    // the first packets and the end of the file, without analysing seconds
    // of media and without decoders, filter or resampler. Only the
    // information may be asked of such a reader. 0 on success, else 1.
    int OpenForInfo(const char* szFileName, int nChn);

    // State that the host cannot see, for tests and diagnostics.
    bool IsOpen() const { return m_pFormat != nullptr; }
    bool IsRelativeTime() const { return m_bRelativeTime != 0; }
    uint64_t CurrentPosition() const { return m_nCurPos; }
    // Name of the bit-stream filter in use, or nullptr when video is decoded.
    const char* FilterName() const;
    bool HasAudioDecoder() const { return m_pAudioCodec != nullptr; }
    size_t FrameBufferSize() const { return m_frameBuffer.size(); }
    // Demuxer seeks and packet reads made since the reader was opened: what
    // a step or a seek costs.
    uint64_t SeekCount() const { return m_nSeeks; }
    uint64_t PacketReadCount() const { return m_nPacketsRead; }
    // Identity of the file that Open opened (the table reuses the reader only
    // while its name still names that file); nullopt before a successful open.
    const std::optional<platform::FileIdentity>& OpenedFileIdentity() const { return m_input.Identity(); }
    // Bytes read from the file since it was opened.
    uint64_t BytesRead() const { return m_input.BytesRead(); }
    // Reads made of the file since it was opened.
    uint64_t ReadCount() const { return m_input.ReadCount(); }

private:
    // How much of the file the opening analyses: all that FFmpeg's stream
    // analysis reads, or, for the information only, the first packets
    // where they tell all that the information needs.
    enum class Analysis { Full, FirstPackets };

    // Opening (file_flv.cpp).
    bool OpenStreams(const std::string& path, Analysis analysis);
    void FillFileInfo(const char* szFileName, int nChn);
    void ResetStreams();
    void FindStreams();
    bool OpenDecoder(int nStreamIndex, CodecContextPtr& codec);
    void OpenAudio();
    void OpenVideo();
    void FindStartTime(const char* szFileName, int64_t nVideoStartUs);
    int32_t ComputeDuration();
    int64_t StatedDurationUs() const;
    void PacketOrStatedRate(double* pRate) const;
    // A rate outside 5 to 50 is not taken as it is: the video parameters
    // fall back on the rate the stream analysis measured.
    static bool IsImplausibleRate(double dRate) { return dRate < 5.0 || dRate > 50.0; }
    bool IsMediaStream(int nStream) const;
    bool FirstMediaTime(int64_t* pFirstUs) const;
    void MeasureFromTail(int64_t nStatedUs, CMediaSpan* pSpan);
    static bool TellsRate(const CMediaSpan& span);
    int64_t NextTailWindow(int64_t nWindow) const;
    bool TailTellsAll(const CMediaSpan& tail, int64_t nStatedUs, int64_t nWindow, int64_t nFileSize) const;
    int64_t RateWindow(int64_t nFileSize) const;
    bool FindFlvTailEntry(int64_t nWindow, int64_t* pPosition);
    void MeasureFromStart(CMediaSpan* pSpan);
    bool IsFlv() const;
    void ReadToEnd(CMediaSpan* pSpan);
    void NotePacketRate(const CMediaSpan& span);
    bool CanSeekByByte() const;
    bool Rewind();
    bool BuildResampler(const AVChannelLayout& layout, int nFormat, int nRate);
    void DropResampler();

    // The information-only analysis (file_flv_info.cpp).
    bool AnalyseFirstPackets();
    bool FirstPacketsTellAll(bool bAudio) const;
    void NotePictureSize(const AVPacket* pPacket);
    bool RateNeedsAnalysis() const;

    // Codecs that the FLV demuxer does not deliver ready to use (file_flv_codecs.cpp).
    bool OpenDemuxer(const std::string& path, AVCodecID nForcedVideoCodec, Analysis analysis);
    ProbedContainer ProbeFirstBytes(const std::string& path);
    bool HasFlvMpeg4Video() const;
    bool FindForcedStreamInfo();
    bool HasVideoStream() const;
    void SetUpFlvHevc();
    bool FindFlvHevcConfig(std::vector<uint8_t>* pRecord);
    void ExportFlvHevcCodedSize();
    int ReadPacket(AVPacket* pPacket);
    // Every seek of the demuxer goes through here, so that it is counted.
    int SeekDemuxer(int nStream, int64_t nTimestamp, int nFlags);
    bool RestoreForcedVideoCodec();
    bool AdaptFlvHevcPacket(AVPacket* pPacket);
    bool IsRejectedFlvHevcPacket(const AVPacket* pPacket) const;

    // Reading (file_flv_read.cpp).
    enum class PacketOutcome { Delivered, NoPicture, End };
    PacketOutcome ReadOnePacket(FrameInfo* pFrame);
    uint8_t* FrameBufferFor(size_t nBytes);
    void ClearFrameBuffer();
    void CopyPacket(const AVPacket* pPacket, FrameInfo* pFrame);
    void DecodeVideoPacket(AVPacket* pPacket, FrameInfo* pFrame);
    uint64_t VideoTimeOf(const AVPacket* pPacket);
    uint64_t VideoTimeOfPts(int64_t nPts);
    void FilterVideoPacket(AVPacket* pPacket, FrameInfo* pFrame);
    void DecodePicture(AVPacket* pPacket, FrameInfo* pFrame);
    void NoteKeyPacket(int64_t nPts);
    bool IsKeyPacketTime(int64_t nPts) const;
    bool DrainPicture(FrameInfo* pFrame);
    bool DrainAudio(FrameInfo* pFrame);
    void DeliverPicture(AVFrame* pPicture, FrameInfo* pFrame);
    bool CopyPicture(const AVFrame* pPicture, bool bKey, FrameInfo* pFrame);
    void DecodeAudioPacket(AVPacket* pPacket, FrameInfo* pFrame);
    void ResampleAudio(const AVFrame* pSamples, FrameInfo* pFrame);

    // Seeking (file_flv_seek.cpp).
    enum class KeyQuestion { AtOrAfter, After, Before };
    enum class DeliveryOutcome { Delivered, NotThere, Failed };
    int StepIFrame(FrameInfo* pFrame, FrameInfo* pFrame2, bool bForward);
    void FlushDecoders();
    int64_t StreamTimeOf(uint64_t nTime) const;
    int64_t FrameTimeOf(int64_t nStreamTime) const;
    int64_t FrameTimeOfUs(int64_t nStreamUs) const;
    int64_t TimeFromOrigin(int64_t nStreamUs) const;
    bool IsRelativeFirstTime(int64_t nFirstUs) const;
    CKeyFrameMap::Answer AskMap(int64_t nTime, KeyQuestion question, CKeyFrameMap::KeyFrame* pKey) const;
    CKeyFrameMap::Answer FindKeyFrame(int64_t nTime, KeyQuestion question, CKeyFrameMap::KeyFrame* pKey);
    bool FindAnchor(int64_t nDecodeTime, CKeyFrameMap::KeyFrame* pAnchor) const;
    bool IndexEntryBefore(int64_t nDecodeTime, CKeyFrameMap::KeyFrame* pEntry) const;
    bool PositionAt(const CKeyFrameMap::KeyFrame& packet);
    void ReadRun(bool bFromStart, int64_t nStartBy, int64_t nStopAfter, const std::function<bool()>& bDone);
    DeliveryOutcome DeliverKeyFrame(const CKeyFrameMap::KeyFrame& key, const FrameInfo& callerFrame, FrameInfo* pFrame,
                                    FrameInfo* pFrame2);

    // Where reading stands, so that a seek or a step that fails can put the
    // demuxer back: at the start, at a key frame positioned at, or just after
    // a packet read (its stream, decode time in its own time base, and byte
    // position).
    struct ReadPosition {
        enum class Kind { Start, AtKey, AfterPacket };
        Kind kind = Kind::Start;
        CKeyFrameMap::KeyFrame key;
        int nStream = -1;
        int64_t nDts = 0;
        int64_t nPos = -1;
    };
    void NoteReadPacket(const AVPacket* pPacket);
    // Seeks and packet reads so far: a call that made none left the demuxer
    // where it was.
    uint64_t DemuxerMoves() const { return m_nSeeks + m_nPacketsRead; }
    void RestoreReadPosition(const ReadPosition& position, uint64_t nCurPos);
    bool PositionBeforePacket(const ReadPosition& position);
    bool ReadThroughPacket(const ReadPosition& position);

    // What the last ReadFrame delivered, for the key-frame steps.
    struct LastRead {
        bool bVideo = false;    // a frame of the chosen video stream
        bool bPicture = false;  // the picture decoder gave a picture to deliver
        bool bPayload = false;  // with a payload
        bool bKey = false;      // and a key frame
    };

    uint32_t m_bRelativeTime;
    // The stream time, in microseconds, that counts as the recording's zero:
    // the first video time of an FLV whose times wrapped past 2^32 ms, else 0.
    int64_t m_nTimeOriginUs;
    // Whether the file's times are relative (m_bRelativeTime) is decided:
    // from the first video time at opening, else at the first packet read.
    bool m_bTimeDomainKnown;
    CZeroedBuffer m_frameBuffer;
    size_t m_nBufferDirty;  // bytes written since the buffer was last cleared
    uint64_t m_nCurPos;
    int m_nVideoIndex;
    int m_nAudioIndex;
    // Key frames learned by reading; a demuxer index found wrong once is
    // not used again.
    CKeyFrameMap m_keyFrames;
    bool m_bIndexMisleads;
    LastRead m_lastRead;
    ReadPosition m_readPosition;
    // Seeks leave the decoders as they are (a search for a key frame).
    bool m_bKeepDecoders = false;
    // The picture decoder was told that the file has ended.
    bool m_bPictureDrained;
    // Stream times of the last key packets sent to the picture decoder.
    std::vector<int64_t> m_keyPacketTimes;
    // At the end of the file the audio decoder was told so, and the
    // resampler gave what it held.
    bool m_bAudioDecoderDrained;
    bool m_bResamplerDrained;
    // The streams were analysed from the first packets only.
    bool m_bFirstPacketsOnly;
    // The flags byte of the FLV header, -1 when the file is not sure to be FLV.
    int m_nFlvHeaderFlags;
    // The FLV metadata states the frame rate; without it the rate is
    // FFmpeg's estimate, which the packets of the end are read to check.
    bool m_bFlvStatesRate;
    // The frame rate that the packets keep, when it differs clearly from the
    // stated one; 0 otherwise.
    double m_dPacketRate;
    // After a seek, decoded pictures before the key frame sought (leading
    // pictures that refer to what lies before it) are not delivered.
    int64_t m_nPicturesFrom;
    FramePtr m_pFrame;
    PacketPtr m_pPacket;
    BsfContextPtr m_pBsf;
    SwrContextPtr m_pSwr;
    // The file and the IO context the demuxer reads it through; both outlive
    // the format context that uses them.
    CFileInput m_input;
    IoContextPtr m_pIo;
    // What the resampler was built for; it is rebuilt when decoded audio
    // arrives in another layout, format or rate.
    AVChannelLayout m_swrLayout;
    int m_nSwrFormat;
    int m_nSwrRate;
    FormatContextPtr m_pFormat;
    CodecContextPtr m_pAudioCodec;
    CodecContextPtr m_pVideoCodec;
    const AVBitStreamFilter* m_pFilter;
    // The video is H.265 in FLV tags of codec id 12, whose packets are
    // adapted as they are read; NAL length size from its record (0: none).
    bool m_bFlvHevc;
    int m_nHevcLengthSize;
    uint64_t m_nSeeks;
    uint64_t m_nPacketsRead;
};
