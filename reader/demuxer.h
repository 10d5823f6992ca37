// The demuxer of a recording: its input, FFmpeg's format context and the
// choice of the streams played. It hands on packets as the reader uses them:
// each packet read passes the chain of stream adapters chosen at opening
// (reader/flv/stream_adapters.h), so that H.265 in FLV tags of codec id 12,
// enhanced FLV and MPEG-4 part 2 in FLV come out as any other container's
// would. Every packet read and every seek is counted, and every seek is told
// to whoever listens (the decoders that must forget what they hold).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reader/ffmpeg_ptr.h"
#include "reader/flv/stream_adapters.h"
#include "reader/format_opener.h"
#include "reader/input/demuxer_input.h"
#include "reader/input/input_source.h"
#include "reader/input/packet_repeat.h"

// Seeks and packet reads over the demuxer's life, across openings.
struct DemuxerCounts {
    uint64_t nSeeks = 0;
    uint64_t nPacketsRead = 0;
    // A call that made none left the demuxer where it was.
    uint64_t Moves() const { return nSeeks + nPacketsRead; }
};

// The time base of FrameInfo and OpenFileInfo times: microseconds.
constexpr AVRational kMicroseconds = {1, 1000000};

class CDemuxer {
public:
    using Analysis = DemuxerAnalysis;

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
    AVStream* VideoStream() const { return m_pFormat->streams[m_nVideoIndex]; }
    // The codec parameters of a stream as the reader decodes it: those of an
    // enhanced FLV stream are the adapter's own, since FFmpeg must keep
    // reading that stream's tags as tags of an unknown codec.
    const AVCodecParameters* Codec(int nIndex) const;
    bool IsFlv() const { return IsFlvFormat(m_pFormat->iformat); }
    // Byte positions mean something only to demuxers that find the next
    // packet from any position; the others (Matroska, MP4, ...) are rewound
    // by time.
    bool CanSeekByByte() const;
    // What the opening learned: the streams were analysed from the first
    // packets only, the FLV metadata states the frame rate.
    const OpeningFacts& Opening() const { return m_opening; }

    // The packet that readers of the demuxer read into; nullptr when closed.
    AVPacket* Packet() const { return m_pPacket.get(); }
    int ReadPacket(AVPacket* pPacket);
    // Every seek of the demuxer goes through here, so that it is counted.
    // A byte seek back to a packet kept by the repeat is counted and told
    // like any other, but the next read gives the kept packet.
    int Seek(int nStream, int64_t nTimestamp, int nFlags);
    // Keeps the packet just read when it is the first since a byte seek to
    // its position (reader/input/packet_repeat.h).
    CPacketRepeat& Repeat() { return m_repeat; }
    // Back to the start of the file: by byte where that is reliable, else by
    // time, else (streams without times, such as raw H.264) by byte after all.
    bool Rewind();

    // The stream adapters: what the reader asks of the FLV shapes (the
    // configuration a video packet needs, refused packets, the coded size,
    // the clock's joins, the walks from key frame to key frame).
    CStreamAdapters& Adapters() { return m_adapters; }
    // The input: its identity, the bytes and reads made, its tail.
    CDemuxerInput& Input() { return m_input; }
    const CDemuxerInput& Input() const { return m_input; }
    const DemuxerCounts& Counts() const { return m_counts; }

private:
    int ReadFormatPacket(AVPacket* pPacket);
    bool OpenStreams(const std::string& path, Analysis analysis);
    void NoteSeek(int64_t nReadFrom);

    // The input and the IO context the demuxer reads it through; both
    // outlive the format context that uses them.
    CDemuxerInput m_input;
    IoContextPtr m_pIo;
    FormatContextPtr m_pFormat;
    PacketPtr m_pPacket;
    CPacketRepeat m_repeat;
    CStreamAdapters m_adapters{[this](int64_t nPosition, uint8_t* pBytes, size_t nBytes) {
        return m_input.ReadAt(nPosition, pBytes, nBytes);
    }};
    std::function<void()> m_onSeek;
    bool m_bQuiet = false;
    int m_nVideoIndex = -1;
    int m_nAudioIndex = -1;
    OpeningFacts m_opening;
    DemuxerCounts m_counts;
};
