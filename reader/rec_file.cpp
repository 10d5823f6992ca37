/*
 * Sets the defaults every reader starts from: an 8000 Hz mono 16-bit PCM wave format, the fallback
 * frame rate and zeroed records, with operations that report no GPS and no watermark and leave
 * parameter records untouched.
 */
#include "reader/rec_file.h"

CRecFile::CRecFile()
    : m_szPath{},
      m_waveFormat{},
      m_nWaveExtra1(1280),
      m_nWaveExtra2(0),
      m_nWaveExtra3(1),
      m_fileInfo{},
      m_bTerminalInfo(0),
      m_terminalInfo{},
      m_bIOName(0),
      m_ioName{},
      m_reserved{},
      m_encryptInfo{} {
    // Readers deliver 8000 Hz mono signed 16-bit PCM.
    m_waveFormat.wFormatTag = 1;
    m_waveFormat.nChannels = 1;
    m_waveFormat.nSamplesPerSec = 8000;
    // 8000 samples a second times the 2-byte block gives 16000 bytes.
    m_waveFormat.nAvgBytesPerSec = 16000;
    m_waveFormat.nBlockAlign = 2;
    m_waveFormat.wBitsPerSample = 16;
    m_waveFormat.cbSize = 0;
    m_fileInfo.dFrameRate = kFallbackFrameRate;
}

CRecFile::~CRecFile() = default;

int CRecFile::HasGPS() { return 0; }

int CRecFile::HasWaterMark() { return 0; }

void CRecFile::GetWaterMarkKeyUser(void*, void*, void*) {}

void CRecFile::GetVideoParam(VideoParam*) {}

void CRecFile::GetAudioParam(AudioParam*) {}
