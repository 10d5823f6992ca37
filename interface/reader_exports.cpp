// Reader family: each export tests the handle, then calls one operation of
// the reader or copies one of its records, inside the export guard and under
// the reader's own lock (two hosts may share one reader).
#include <cstring>

#include "duruzuruz_ova.h"
#include "interface/export_guard.h"
#include "interface/reader_handle.h"
#include "log/logger.h"
#include "reader/rec_file.h"
#include "reader/rec_file_cache.h"
#include "search/file_search_flv.h"

extern "C" {

ZAZAVO_API int ZAZAVO_FEOpenFile(const char* szFileName, int nChn, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3,
                                 ZAZAVO_HANDLE* phFile) {
    // A null name or out-pointer answers 1 before the guard runs, so phFile is never written.
    if (szFileName == nullptr || phFile == nullptr) return 1;
    return GuardExport("ZAZAVO_FEOpenFile", 1, [&] {
        uint32_t nError = 0;
        CRecFile* pReader =
            CFileSearchFLV::GetInstance()->CreateRecFile(szFileName, nChn, nOpenArg1, nOpenArg2, nOpenArg3, &nError);
        // The host is given the table's number for the reader, not the pointer. A number of 0
        // means no handle was handed out, and it takes the same failure path as a reader that
        // could not be created.
        const uintptr_t nHandle = pReader != nullptr ? CRecFileCache::Instance().HandleOf(pReader) : 0;
        if (nHandle != 0) {
            *phFile = HandleFromNumber(nHandle);
            return 0;
        }
        CLogger::GetInstance()->WriteLog(2,
                                         "ZAZAVO_FEOpenFile, Failed to call CFileSearchFLV::GetInstance()->"
                                         "CreateRecFile, file name=%s , nChn=%d",
                                         szFileName, nChn);
        // The engine's error code is passed on when it set one. Otherwise the answer is 1, so a
        // failed open never answers 0 even when nError stays 0.
        return nError == 0 ? 1 : static_cast<int>(nError);
    });
}

ZAZAVO_API int ZAZAVO_FECloseFile(ZAZAVO_HANDLE hFile) {
    if (hFile == nullptr) return 1;
    return GuardExport("ZAZAVO_FECloseFile", 1, [&] {
        // Only this handle's hold is given up. An export already running on the same reader keeps
        // its own shared_ptr until its body ends. The answer is 0 whatever ReleaseHandle does with
        // a number it does not know.
        CRecFileCache::Instance().ReleaseHandle(HandleNumber(hFile));
        return 0;
    });
}

ZAZAVO_API int ZAZAVO_FESeekBegin(ZAZAVO_HANDLE hFile) {
    return GuardReaderExport("ZAZAVO_FESeekBegin", hFile, 1, [](CRecFile* pReader) { return pReader->SeekBegin(); });
}

ZAZAVO_API int ZAZAVO_FEReadFrame(ZAZAVO_HANDLE hFile, FrameInfo* pFrame, FrameInfo* pFrame2) {
    // Only pFrame is tested, and pFrame2 goes to the reader as given. Null handles are turned away
    // inside GuardReaderExport.
    if (pFrame == nullptr) return 1;
    return GuardReaderExport("ZAZAVO_FEReadFrame", hFile, 1,
                             [&](CRecFile* pReader) { return pReader->ReadFrame(pFrame, pFrame2); });
}

ZAZAVO_API int ZAZAVO_FESeekIFrame(ZAZAVO_HANDLE hFile, uint64_t nTime) {
    return GuardReaderExport("ZAZAVO_FESeekIFrame", hFile, 1,
                             [&](CRecFile* pReader) { return pReader->SeekIFrame(nTime, 0); });
}

// A null handle answers 1; a failure, an exception included, answers 0.
ZAZAVO_API int64_t ZAZAVO_FESeekIFrameAndGetPts(ZAZAVO_HANDLE hFile, int64_t nTime) {
    // This test is needed because GuardReaderExport answers this export's failure value, 0, for a
    // null handle. Testing here makes a null handle answer 1, as the comment above promises.
    if (hFile == nullptr) return 1;
    return GuardReaderExport("ZAZAVO_FESeekIFrameAndGetPts", hFile, int64_t{0},
                             [&](CRecFile* pReader) { return pReader->SeekIFrameAndGetPts(nTime); });
}

ZAZAVO_API int ZAZAVO_FEBackwardIFrame(ZAZAVO_HANDLE hFile, FrameInfo* pFrame, FrameInfo* pFrame2) {
    if (pFrame == nullptr) return 1;
    return GuardReaderExport("ZAZAVO_FEBackwardIFrame", hFile, 1,
                             [&](CRecFile* pReader) { return pReader->BackwardIFrame(pFrame, pFrame2); });
}

ZAZAVO_API int ZAZAVO_FEForwardIFrame(ZAZAVO_HANDLE hFile, FrameInfo* pFrame, FrameInfo* pFrame2) {
    if (pFrame == nullptr) return 1;
    return GuardReaderExport("ZAZAVO_FEForwardIFrame", hFile, 1,
                             [&](CRecFile* pReader) { return pReader->ForwardIFrame(pFrame, pFrame2); });
}

ZAZAVO_API int ZAZAVO_FEGetVideoParam(ZAZAVO_HANDLE hFile, VideoParam* pParam) {
    // Once the handle is found the answer is 0, because GetVideoParam gives back no status.
    return GuardReaderExport("ZAZAVO_FEGetVideoParam", hFile, 1, [&](CRecFile* pReader) {
        pReader->GetVideoParam(pParam);
        return 0;
    });
}

ZAZAVO_API int ZAZAVO_FEGetAudioParam(ZAZAVO_HANDLE hFile, AudioParam* pParam) {
    return GuardReaderExport("ZAZAVO_FEGetAudioParam", hFile, 1, [&](CRecFile* pReader) {
        pReader->GetAudioParam(pParam);
        return 0;
    });
}

ZAZAVO_API int ZAZAVO_FEGetWaveFormat(ZAZAVO_HANDLE hFile, WAVEFORMATEX* pFormat, uint32_t* pExtra1, uint32_t* pExtra2,
                                      uint32_t* pExtra3) {
    // All four out-pointers are tested before the guard, since the body writes through each of
    // them without a further check.
    if (pFormat == nullptr || pExtra1 == nullptr || pExtra2 == nullptr || pExtra3 == nullptr) return 1;
    return GuardReaderExport("ZAZAVO_FEGetWaveFormat", hFile, 1, [&](CRecFile* pReader) {
        CLogger::GetInstance()->WriteLog(1, "ZAZAVO_FEGetWaveFormat");
        // The whole record is copied byte for byte from the reader's stored format.
        std::memcpy(pFormat, &pReader->m_waveFormat, sizeof(WAVEFORMATEX));
        *pExtra1 = pReader->m_nWaveExtra1;
        *pExtra2 = pReader->m_nWaveExtra2;
        *pExtra3 = pReader->m_nWaveExtra3;
        return 0;
    });
}

ZAZAVO_API int ZAZAVO_FEGetFileInfo(ZAZAVO_HANDLE hFile, OpenFileInfo* pInfo) {
    if (pInfo == nullptr) return 1;
    return GuardReaderExport("ZAZAVO_FEGetFileInfo", hFile, 1, [&](CRecFile* pReader) {
        std::memcpy(pInfo, &pReader->m_fileInfo, sizeof(OpenFileInfo));
        return 0;
    });
}

ZAZAVO_API int ZAZAVO_FEGetTerminalInfo(ZAZAVO_HANDLE hFile, TerminalInfo* pInfo) {
    if (pInfo == nullptr) return 1;
    return GuardReaderExport("ZAZAVO_FEGetTerminalInfo", hFile, 1, [&](CRecFile* pReader) {
        std::memcpy(pInfo, &pReader->m_terminalInfo, sizeof(TerminalInfo));
        // The record is copied even when m_bTerminalInfo is zero. In that case the answer 1 tells
        // the host that the copied bytes carry no terminal info.
        return pReader->m_bTerminalInfo != 0 ? 0 : 1;
    });
}

ZAZAVO_API int ZAZAVO_FEGetIOName(ZAZAVO_HANDLE hFile, IONameInfo* pInfo) {
    if (pInfo == nullptr) return 1;
    return GuardReaderExport("ZAZAVO_FEGetIOName", hFile, 1, [&](CRecFile* pReader) {
        // Unlike the terminal info, nothing is copied when m_bIOName is zero, so pInfo keeps
        // whatever the host put there.
        if (pReader->m_bIOName == 0) return 1;
        std::memcpy(pInfo, &pReader->m_ioName, sizeof(IONameInfo));
        return 0;
    });
}

ZAZAVO_API int ZAZAVO_FEGetEncryptInfo(ZAZAVO_HANDLE hFile, EncryptInfo* pInfo) {
    if (pInfo == nullptr) return 1;
    return GuardReaderExport("ZAZAVO_FEGetEncryptInfo", hFile, 1, [&](CRecFile* pReader) {
        std::memcpy(pInfo, &pReader->m_encryptInfo, sizeof(EncryptInfo));
        return 0;
    });
}

ZAZAVO_API int ZAZAVO_HasGPS(ZAZAVO_HANDLE hFile) {
    // The reader's answer is passed straight through. A null or unknown handle or an exception
    // also answers 1, so a host cannot tell those from a 1 given by HasGPS.
    return GuardReaderExport("ZAZAVO_HasGPS", hFile, 1, [](CRecFile* pReader) { return pReader->HasGPS(); });
}

ZAZAVO_API int ZAZAVO_HasWaterMark(ZAZAVO_HANDLE hFile) {
    return GuardReaderExport("ZAZAVO_HasWaterMark", hFile, 1,
                             [](CRecFile* pReader) { return pReader->HasWaterMark(); });
}

ZAZAVO_API int ZAZAVO_GetWaterMarkKeyUser(ZAZAVO_HANDLE hFile, void* pArg1, void* pArg2, void* pArg3) {
    return GuardReaderExport("ZAZAVO_GetWaterMarkKeyUser", hFile, 1, [&](CRecFile* pReader) {
        pReader->GetWaterMarkKeyUser(pArg1, pArg2, pArg3);
        // The answer is 1 in every case, whether the reader is found or not and whether or not an
        // exception is thrown.
        return 1;
    });
}

}  // extern "C"
