// The reader of FLV recordings over FFmpeg, as the exports see it. It opens
// the containers a recording's video may come in (container_probe.h);
// recorders write FLV with H.264 video. The work is done by its parts, each
// with its own state (docs/design.md): the demuxer, the recording's times,
// the key-frame navigator, the video path and the audio path. The reader
// composes them and keeps only where reading stands and what the last read
// delivered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "reader/audio_path.h"
#include "reader/demuxer.h"
#include "reader/frame_buffer.h"
#include "reader/key_frame_navigator.h"
#include "reader/rec_file.h"
#include "reader/recording_times.h"
#include "reader/video_path.h"

// Bytes of the frame buffer allocated with every reader. A larger payload or
// picture grows it; it never shrinks while the reader lives.
constexpr size_t FRAME_BUFFER_SIZE = 4194304;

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
    // Open and OpenForInfo over bytes that are no file (memory, for tests and
    // fuzzers); szName stands for the file's name, which gives the start time
    // and channel and which FFmpeg's probes look at.
    int Open(std::unique_ptr<CInputSource> source, const char* szName, int nChn);
    int OpenForInfo(std::unique_ptr<CInputSource> source, const char* szName, int nChn);

    // Key-frame steps and seeks by reading runs alone, without the FLV tag
    // walk and the packet repeat: the answer those stand in for, for tests
    // and fuzzers. It holds across openings.
    void TurnFastStepsOff() {
        m_navigator.TurnTagWalkOff();
        m_demuxer.Repeat().TurnOff();
    }

    // State that the host cannot see, for tests and diagnostics.
    bool IsOpen() const { return m_demuxer.IsOpen(); }
    bool IsRelativeTime() const { return m_times.IsRelative(); }
    uint64_t CurrentPosition() const { return m_nCurPos; }
    // Name of the bit-stream filter in use, or nullptr when video is decoded.
    const char* FilterName() const { return m_video.FilterName(); }
    bool HasAudioDecoder() const { return m_audio.HasDecoder(); }
    size_t FrameBufferSize() const { return m_frameBuffer.Size(); }
    // Demuxer seeks and packet reads made since the reader was opened: what
    // a step or a seek costs.
    const DemuxerCounts& Counts() const { return m_demuxer.Counts(); }
    // The file that Open opened: its identity (the table reuses the reader
    // only while its name still names that file; nullopt before a successful
    // open), and the bytes read and reads made of it since.
    const CDemuxerInput& Input() const { return m_demuxer.Input(); }

private:
    // What the last ReadFrame delivered, for the key-frame steps.
    struct LastRead {
        bool bVideo = false;    // a frame of the chosen video stream
        bool bPicture = false;  // the picture decoder gave a picture to deliver
        bool bPayload = false;  // with a payload
        bool bKey = false;      // and a key frame
    };
    enum class PacketOutcome { Delivered, NoPicture, End };
    enum class DeliveryOutcome { Delivered, NotThere, Failed };
    using KeyFrame = CKeyFrameNavigator::KeyFrame;

    int OpenSource(std::unique_ptr<CInputSource> source, const char* szFileName, int nChn);
    int OpenSourceForInfo(std::unique_ptr<CInputSource> source, const char* szFileName, int nChn);
    bool OpenDemuxer(std::unique_ptr<CInputSource> source, const std::string& path, CDemuxer::Analysis analysis);
    void FillFileInfo(const char* szFileName, int nChn);
    void PacketOrStatedRate(double* pRate) const;
    bool RateNeedsAnalysis() const;
    void FlushDecoders();
    PacketOutcome ReadOnePacket(FrameInfo* pFrame);
    void CopyPacket(const AVPacket* pPacket, FrameInfo* pFrame);
    void DeliverVideoPacket(AVPacket* pPacket, FrameInfo* pFrame);
    uint64_t VideoTimeOf(const AVPacket* pPacket);
    uint64_t VideoTimeOfPts(int64_t nPts);
    void NoteDelivery(const CVideoPath::Delivery& delivery);
    bool PositionAt(const KeyFrame& key);
    int StepIFrame(FrameInfo* pFrame, FrameInfo* pFrame2, bool bForward);
    DeliveryOutcome DeliverKeyFrame(const KeyFrame& key, const FrameInfo& callerFrame, FrameInfo* pFrame,
                                    FrameInfo* pFrame2);
    void RestoreReadPosition(const CKeyFrameNavigator::ReadPosition& position, uint64_t nCurPos);

    CDemuxer m_demuxer;
    CRecordingTimes m_times;
    CKeyFrameNavigator m_navigator;
    CVideoPath m_video;
    CAudioPath m_audio;
    CFrameBuffer m_frameBuffer;
    uint64_t m_nCurPos = 0;
    LastRead m_lastRead;
};
