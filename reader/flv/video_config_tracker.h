// The configuration record (AVC or HEVC) that each video packet needs, as
// the sequence headers change along the file (reader/flv/video_config_history.h).
// FFmpeg's FLV demuxer hands a further AVC header on with the next video
// packet it reads, wherever a seek put it; so the tracker follows where
// reading stands, takes a header only where the tags before the packet show
// it, and walks the tags back where a seek passed over them. The adapters of
// codec 12 and enhanced FLV note the headers they split themselves. Other
// containers' new configurations are noted as they come.
#pragma once

#include <cstdint>
#include <vector>

#include "reader/flv/flv_key_tag_walk.h"
#include "reader/flv/flv_sequence_header.h"
#include "reader/flv/stream_adapter.h"
#include "reader/flv/video_config_history.h"

class CVideoConfigTracker : public CStreamAdapter {
public:
    // readAt reads the file's tags for the walks back.
    explicit CVideoConfigTracker(FlvByteReader readAt) : m_readAt(std::move(readAt)) {}

    // The first configuration whose record holds up is in effect from the
    // start; reading starts there.
    bool Open(FlvOpening* pOpening) override;
    // Notes the new configuration that a packet of plain video carries.
    bool Adapts() const override { return m_bPlainVideo; }
    bool Adapt(AVPacket* pPacket) override;
    // Forgets the file.
    void Close();

    // A packet was read at nPosition (-1: not known), or a seek put reading
    // at nPosition (-1: not known).
    void NoteRead(int64_t nPosition);
    void NoteSeek(int64_t nPosition);
    // The tags from nFrom to nTo were walked from key frame to key frame and
    // hold no sequence header.
    void NoteWalked(int64_t nFrom, int64_t nTo) { m_history.NoteKnown(nFrom, nTo, false); }
    // A sequence header that an adapter split, in effect from nPosition on.
    void Note(int64_t nPosition, const uint8_t* pRecord, size_t nSize, int nLengthSize) {
        m_history.Note(nPosition, pRecord, nSize, nLengthSize);
    }
    // The NAL length size that the packet needs; nFirst, the first
    // configuration's, when none is known.
    int LengthSizeAt(const AVPacket* pPacket, int nFirst) const;
    // The record the packet needs (nullptr: none). Where the FLV tags right
    // before it are not known, they are walked back to the nearest header or
    // known tag, at most 512 of them; beyond, the last header known before
    // the packet is taken.
    CVideoConfigHistory::ConfigPtr ConfigFor(const AVPacket* pPacket);

private:
    void SettleAt(int64_t nPosition);
    void FindHeaderBefore(int64_t nPosition);
    bool CheckRecord(const std::vector<uint8_t>& record, int* pLengthSize) const;

    FlvByteReader m_readAt;
    CVideoConfigHistory m_history;
    // The kind of header an FLV video stream has (none: not walked to).
    FlvHeaderKind m_headerKind;
    bool m_bFlv = false;
    bool m_bPlainVideo = false;
    int m_nVideoIndex = -1;
    const AVCodecParameters* m_pVideoCodec = nullptr;
    // Where reading stands since the last seek: the position of the last
    // packet read, or where a byte seek put it (-1: not known).
    int64_t m_nReadFrom = -1;
    bool m_bReadFromSeek = false;
};
