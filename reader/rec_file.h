// The reader of one recording. The host holds a pointer to it as an opaque
// handle; every reader export calls one virtual operation or copies one of
// the information records below. The field set is part of the contract
// between the exports and every reader.
#pragma once

#include <cstdint>

#include "duruzuruz_ova.h"
#include "support/mutex_lock.h"

// The frame rate reported when a recording states none that can be used.
constexpr double kFallbackFrameRate = 25.0;
// A stated rate above 0 and below 50 frames a second is used as it is;
// anything else gives the fallback.
inline double UsableFrameRate(double dRate) { return dRate > 0.0 && dRate < 50.0 ? dRate : kFallbackFrameRate; }

class CRecFile {
public:
    CRecFile();
    virtual ~CRecFile();
    CRecFile(const CRecFile&) = delete;
    CRecFile& operator=(const CRecFile&) = delete;

    // Operations in their fixed order; 0 means success unless said otherwise.
    virtual int HasGPS();
    virtual int HasWaterMark();
    virtual void GetWaterMarkKeyUser(void* pArg1, void* pArg2, void* pArg3);
    virtual void GetVideoParam(VideoParam* pParam);
    virtual void GetAudioParam(AudioParam* pParam);
    virtual int Open(const char* szFileName, int nChn, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3) = 0;
    virtual int Close() = 0;
    virtual int SeekBegin() = 0;
    virtual int ReadFrame(FrameInfo* pFrame, FrameInfo* pFrame2) = 0;
    virtual int SeekIFrame(uint64_t nTime, int nIgnored) = 0;
    virtual int BackwardIFrame(FrameInfo* pFrame, FrameInfo* pFrame2) = 0;
    virtual int ForwardIFrame(FrameInfo* pFrame, FrameInfo* pFrame2) = 0;
    virtual int64_t SeekIFrameAndGetPts(int64_t nTime) = 0;

    // Information records, copied whole by the exports.
    CMutexLock m_lock;
    char m_szPath[260];
    WAVEFORMATEX m_waveFormat;
    uint32_t m_nWaveExtra1;
    uint32_t m_nWaveExtra2;
    uint32_t m_nWaveExtra3;
    OpenFileInfo m_fileInfo;
    uint32_t m_bTerminalInfo;
    TerminalInfo m_terminalInfo;
    uint32_t m_bIOName;
    IONameInfo m_ioName;
    uint8_t m_reserved[12];  // unused, always zero: kept as a field of the reader's record set
    EncryptInfo m_encryptInfo;
};
