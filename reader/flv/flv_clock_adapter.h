// The clock of an FLV recording that steps back (reader/flv/flv_clock_joins.h):
// once every packet of the file was noted in file order, the packets after
// each step run on from the time before it.
#pragma once

#include "reader/flv/flv_clock_joins.h"
#include "reader/flv/stream_adapter.h"

class CFlvClockAdapter : public CStreamAdapter {
public:
    bool Open(FlvOpening* pOpening) override;
    bool Adapts() const override { return m_bFlv; }
    bool Adapt(AVPacket* pPacket) override;

    // Learning the joins: every packet of the file, in file order, then the
    // end; true when the clock steps back somewhere.
    void NotePacket(const AVPacket* pPacket);
    bool EndPackets();
    // Forgets the joins learned; the packets keep their times.
    void Forget();
    bool HasJoins() const { return m_bApplied; }

private:
    // The time base of the video or audio stream nStream; none (0/0) for others.
    AVRational TimeBaseOf(int nStream) const;

    bool m_bFlv = false;
    FlvStream m_video;
    FlvStream m_audio;
    CFlvClockJoins m_joins;
    bool m_bApplied = false;
};
