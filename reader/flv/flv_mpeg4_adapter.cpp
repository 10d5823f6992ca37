/*
 * Remembers the codec forced on the video stream at opening, and writes it back to the stream's
 * parameters after FFmpeg refuses a tag.
 */
#include "reader/flv/flv_mpeg4_adapter.h"

bool CFlvMpeg4Adapter::Open(FlvOpening* pOpening) {
    // With no video stream nothing is forced, so Adapts() stays false and ResumeAfterRefusedTag()
    // answers false.
    m_nForced = pOpening->video.nIndex >= 0 ? pOpening->nForcedVideoCodec : AV_CODEC_ID_NONE;
    m_pVideo = pOpening->video.pCodec;
    return true;
}

bool CFlvMpeg4Adapter::ResumeAfterRefusedTag() {
    if (m_nForced == AV_CODEC_ID_NONE || m_pVideo == nullptr) return false;
    m_pVideo->codec_id = m_nForced;
    return true;
}
