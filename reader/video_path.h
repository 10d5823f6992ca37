// The video of the stream played, as the host gets it: H.264, H.265 and
// MPEG-4 part 2 through their bit-stream filter (Annex B, unpacked B-frames),
// other codecs decoded into YUV 4:2:0 pictures. It holds the decoder's
// delay: pictures after a seek that lie before the key frame sought are not
// delivered, and at the end of the file the decoder gives what it still
// holds. The Annex B carries the parameter sets of the configuration that
// each packet needs: a packet of another configuration than the filter's
// (a later sequence header, or an earlier one after a seek back) gets a
// filter made with its own.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "duruzuruz_ova.h"
#include "reader/ffmpeg_ptr.h"
#include "reader/flv/video_config_history.h"
#include "reader/frame_buffer.h"

class CVideoPath {
public:
    // The frame time of a time in the stream's own time base.
    using Clock = std::function<uint64_t(int64_t nPts)>;

    // What one packet delivered.
    struct Delivery {
        bool bPicture = false;  // the decoder gave a picture to deliver
        bool bPayload = false;  // with a payload
        bool bKey = false;      // and a key frame
    };

    CVideoPath() = default;
    CVideoPath(const CVideoPath&) = delete;
    CVideoPath& operator=(const CVideoPath&) = delete;

    // Opens the decoder of a stream (its codec parameters) and, for the
    // codecs that have one, the
    // filter. Without a decoder the packets give their times only.
    void Open(const AVCodecParameters* pParameters, Clock clock);
    void Close();
    // Name of the bit-stream filter in use, or nullptr when video is decoded.
    const char* FilterName() const;
    bool HasDecoder() const { return m_pCodec != nullptr; }
    // Pictures are decoded (no filter): a packet need not give one.
    bool DecodesPictures() const { return m_pCodec != nullptr && m_pBsf == nullptr; }
    const AVCodecContext* Decoder() const { return m_pCodec.get(); }

    // Delivers a packet of the stream: filtered, or decoded into a picture.
    Delivery Deliver(AVPacket* pPacket, CFrameBuffer* pBuffer, FrameInfo* pFrame);
    // The configuration record that the next packets need (nullptr: the one
    // in use stays). FFmpeg 5.1's filters take the parameter sets only from
    // the extradata they were made with, so another record makes a new one.
    void UseConfig(const CVideoConfigHistory::ConfigPtr& config);
    // The picture size of the configuration in use since it last changed;
    // false while the stream's first one is in use.
    bool ConfigPictureSize(int* pWidth, int* pHeight) const;
    // After the last packet: a picture the decoder still holds.
    bool Drain(CFrameBuffer* pBuffer, FrameInfo* pFrame, Delivery* pDelivery);
    // Forgets the pictures the decoder holds.
    void Flush();
    // After a seek to a key frame: pictures before its frame time are the
    // leading pictures that refer to what lies before it.
    void SkipPicturesBefore(int64_t nTime) { m_nPicturesFrom = nTime; }

private:
    BsfContextPtr MakeFilter(const std::vector<uint8_t>* pRecord) const;
    void FindPictureSize(const std::vector<uint8_t>& record);
    Delivery Filter(AVPacket* pPacket, CFrameBuffer* pBuffer, FrameInfo* pFrame);
    Delivery Decode(AVPacket* pPacket, CFrameBuffer* pBuffer, FrameInfo* pFrame);
    Delivery DeliverPicture(AVFrame* pPicture, CFrameBuffer* pBuffer, FrameInfo* pFrame);
    static bool CopyPicture(const AVFrame* pPicture, bool bKey, CFrameBuffer* pBuffer, FrameInfo* pFrame);
    void NoteKeyPacket(int64_t nPts);
    bool IsKeyPacketTime(int64_t nPts) const;

    CodecContextPtr m_pCodec;
    BsfContextPtr m_pBsf;
    FramePtr m_pPicture;
    Clock m_clock;
    // The configuration asked for last, and the record the filter was made
    // with (the stream's own extradata at first).
    CVideoConfigHistory::ConfigPtr m_pConfig;
    std::vector<uint8_t> m_filterRecord;
    int m_nConfigWidth = 0;
    int m_nConfigHeight = 0;
    // The decoder was told that the file has ended.
    bool m_bDrained = false;
    // Stream times of the last key packets sent to the decoder.
    std::vector<int64_t> m_keyPacketTimes;
    int64_t m_nPicturesFrom = std::numeric_limits<int64_t>::min();
};
