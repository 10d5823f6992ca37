#include "reader/rec_file.h"

#include <cstring>
#include <map>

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
    m_waveFormat.nAvgBytesPerSec = 16000;
    m_waveFormat.nBlockAlign = 2;
    m_waveFormat.wBitsPerSample = 16;
    m_waveFormat.cbSize = 0;
    m_fileInfo.dFrameRate = 25.0;
}

CRecFile::~CRecFile() = default;

int CRecFile::HasGPS() { return 0; }

int CRecFile::HasWaterMark() { return 0; }

void CRecFile::GetWaterMarkKeyUser(void*, void*, void*) {}

void CRecFile::GetVideoParam(VideoParam*) {}

void CRecFile::GetAudioParam(AudioParam*) {}

int CRecFile::ReservedQuery() { return 1; }

bool CRecFile::EstimateFrameRate(double* pRate, int nMaxFrames) {
    std::map<double, int> countByRate;
    bool haveInterval = false;
    uint64_t intervalStart = 0;
    int baseCount = 0;
    int videoFrames = 0;
    while (videoFrames < nMaxFrames) {
        FrameInfo frame{};
        FrameInfo second{};
        if (ReadFrame(&frame, &second) != 0) break;
        if (frame.nFrameType > ZAZAVO_FRAME_VIDEO) continue;
        ++videoFrames;
        if (!haveInterval) {
            haveInterval = true;
            intervalStart = frame.nTimeStamp;
            baseCount = videoFrames;
            continue;
        }
        if (frame.nTimeStamp <= intervalStart) continue;
        const double elapsed = static_cast<double>(frame.nTimeStamp - intervalStart) / 1000000.0;
        if (elapsed > 1.0 || frame.nFrameType == ZAZAVO_FRAME_VIDEO_KEY) {
            countByRate[(videoFrames - baseCount) / elapsed] = videoFrames;
            intervalStart = frame.nTimeStamp;
            baseCount = videoFrames;
        }
    }
    if (countByRate.empty()) return false;
    auto middle = countByRate.begin();
    std::advance(middle, countByRate.size() / 2);
    if (pRate != nullptr) *pRate = middle->first;
    return true;
}
