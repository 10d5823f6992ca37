/*
 * duruzuruz_ova: playback, search and checks of vehicle and mobile recorder
 * FLV recordings for player programs.
 *
 * Every function returns 0 for success and 1 for failure unless its comment
 * says otherwise. Records are plain little-endian structures with fixed
 * layouts; the library writes exactly their sizes into the caller's buffers.
 * Paths are NUL-terminated narrow strings; both '/' and '\\' separate path
 * components, and folder arguments end in a separator.
 *
 * On Windows the functions come from duruzuruz_ova.dll. When <windows.h>
 * was included before this header, its SYSTEMTIME and WAVEFORMATEX are used
 * (the layouts are the same).
 */
#ifndef DURUZURUZ_OVA_H
#define DURUZURUZ_OVA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#if defined(DURUZURUZ_OVA_BUILDING)
#define ZAZAVO_API __declspec(dllexport)
#else
#define ZAZAVO_API __declspec(dllimport)
#endif
#elif defined(DURUZURUZ_OVA_BUILDING)
#define ZAZAVO_API __attribute__((visibility("default")))
#else
#define ZAZAVO_API
#endif

/* Opaque reader handle returned by ZAZAVO_FEOpenFile. */
typedef void* ZAZAVO_HANDLE;

#pragma pack(push, 2)

#ifndef _SYSTEMTIME_
#define _SYSTEMTIME_
/* Calendar time; a year of 0 means that no time is known. */
typedef struct _SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek;
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
} SYSTEMTIME;
#if defined(_WIN32)
typedef SYSTEMTIME *PSYSTEMTIME, *LPSYSTEMTIME;
#endif
#endif

#ifndef _WAVEFORMATEX_
#define _WAVEFORMATEX_
/* Format of the PCM that ZAZAVO_FEReadFrame delivers (18 bytes). */
typedef struct tWAVEFORMATEX {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
} WAVEFORMATEX;
#if defined(_WIN32)
typedef WAVEFORMATEX *PWAVEFORMATEX, *NPWAVEFORMATEX, *LPWAVEFORMATEX;
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;
#endif
#endif

#pragma pack(pop)
#pragma pack(push, 4)

/* Values of FrameInfo.nFrameType. */
enum {
    ZAZAVO_FRAME_VIDEO_KEY = 0,   /* Annex B key frame */
    ZAZAVO_FRAME_VIDEO = 1,       /* Annex B other frame */
    ZAZAVO_FRAME_AUDIO = 2,       /* 16-bit PCM, 8000 Hz mono */
    ZAZAVO_FRAME_OTHER = 3,       /* packet of another stream, unchanged */
    ZAZAVO_FRAME_PICTURE_KEY = 4, /* decoded key frame, YUV 4:2:0 planar */
    ZAZAVO_FRAME_PICTURE = 5      /* other decoded frame, YUV 4:2:0 planar */
};

/* Values of FrameInfo.nDataFormat. */
enum { ZAZAVO_DATA_PCM16 = 2, ZAZAVO_DATA_YUV420 = 3 };

/* One frame (36 bytes). Fields an operation does not write keep what the
 * caller put there, so clear the record before each read. pData stays valid
 * until the next read on the same reader. */
typedef struct FrameInfo {
    uint64_t nTimeStamp; /* microseconds since 1970-01-01 on the recorder's clock */
    uint8_t* pData;
    uint32_t nWidth;
    uint32_t nDataLen;
    uint32_t nHeight;
    uint32_t nFrameType;
    uint32_t nDataFormat;
} FrameInfo;

typedef struct VideoParam {
    uint32_t nWidth;
    uint32_t nHeight;
    double dFrameRate;
    char szCodec[128]; /* "h264", "h265" or "mpeg4"; untouched for other codecs */
} VideoParam;

typedef struct AudioParam {
    uint32_t nBitsPerSample; /* always 16 */
    uint32_t nSampleFormat;  /* FFmpeg sample-format number of the stored stream */
    uint32_t nChannels;
    uint32_t nSampleRate;
    uint32_t nExtra; /* always 4000 */
} AudioParam;

typedef struct OpenFileInfo {
    SYSTEMTIME stStart;
    int32_t nDuration; /* milliseconds */
    int32_t nChn;
    int32_t bNameParsed;
    uint64_t nStartTime; /* microseconds since 1970, recorder wall clock */
    uint64_t nEndTime;
    double dFrameRate;
    uint8_t reserved[8];
} OpenFileInfo;

typedef struct TerminalInfo {
    uint8_t data[100];
} TerminalInfo;

typedef struct IONameInfo {
    uint8_t data[344];
} IONameInfo;

/* Bit 7 of data[0] marks an encrypted recording. */
typedef struct EncryptInfo {
    uint8_t data[32];
} EncryptInfo;

#define ZAZAVO_MAX_PATH 260
#define ZAZAVO_MAX_GROUP_FILES 16

/* One group of simultaneous recordings (9456 bytes). */
typedef struct RecGroupInfo {
    char szFileName[ZAZAVO_MAX_GROUP_FILES][ZAZAVO_MAX_PATH];
    char szPicName[ZAZAVO_MAX_GROUP_FILES][ZAZAVO_MAX_PATH]; /* empty string ends the list */
    int32_t nChn[ZAZAVO_MAX_GROUP_FILES];
    uint32_t nFileFlag[ZAZAVO_MAX_GROUP_FILES]; /* bit 0 recording name, bit 1 encrypted */
    uint8_t reserved[640];
    int32_t nFileCount;
    SYSTEMTIME stStartTime;
    int32_t nDuration; /* milliseconds; 0 when no file was read */
    IONameInfo stIOName;
} RecGroupInfo;

/* One day folder (272 bytes). */
typedef struct RecDayInfo {
    int32_t nYear;
    int32_t nMonth;
    int32_t nDay;
    char szPath[ZAZAVO_MAX_PATH]; /* the day folder, ending in a separator */
} RecDayInfo;

/* One alarm event (32 bytes). */
typedef struct RecEventInfo {
    SYSTEMTIME stTime;
    uint32_t nType; /* always 2 */
    uint32_t nAlarmMask;
    uint32_t nFlag; /* always 1 */
    uint32_t reserved;
} RecEventInfo;

#pragma pack(pop)

/* Search callbacks run on the searching thread before the search returns;
 * the record is valid only during the call and the result is ignored. */
typedef int (*SearchDayCallback)(RecDayInfo* pInfo, void* pUser);
typedef int (*SearchFileCallback)(RecGroupInfo* pInfo, void* pUser);
typedef int (*SearchEventCallback)(RecEventInfo* pInfo, void* pUser);

/* Playing.
 *
 * Threads: a handle is shared by every opener of the same file name while
 * that name still names the same file (each open counts once and rewinds
 * the shared reader, each close releases once). Each operation on a handle
 * runs under the reader's own lock, but the position is shared: keep a
 * handle on one thread or take turns. Different files may be played on any
 * number of threads. Checks and searches never move, read or rewind a handle
 * that a host holds, and no export lets an exception out: any failure inside
 * gives the export's failure answer. A null handle is answered as each export
 * says and nothing is touched. A handle is a number that the library never
 * hands out twice while it is loaded, not an address: a handle that was never
 * handed out, or that was closed by its last holder, names no reader however
 * many files were opened since; every export given one answers its failure
 * (ZAZAVO_FECloseFile answers 0) and touches nothing. A close on another
 * thread never pulls a reader from under an operation already running on it. */

/* 0 with *phFile set. 1 for a null name or null phFile, and for a file that
 * cannot be opened, is damaged beyond reading or has no video; *phFile is
 * then left as it was. */
ZAZAVO_API int ZAZAVO_FEOpenFile(const char* szFileName, int nChn, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3,
                                 ZAZAVO_HANDLE* phFile);
/* 1 for a null handle; otherwise 0, also for a handle already closed or never
 * handed out (nothing is freed then). */
ZAZAVO_API int ZAZAVO_FECloseFile(ZAZAVO_HANDLE hFile);
/* Back to the first frame. 1 for a null handle or when the file cannot be
 * rewound. */
ZAZAVO_API int ZAZAVO_FESeekBegin(ZAZAVO_HANDLE hFile);
/* 0 with the next frame in *pFrame; 1 at the end of the file, for a null
 * handle or a null pFrame (nothing written). pFrame2 is never written. A
 * damaged recording gives frames while any can be read, then 1. */
ZAZAVO_API int ZAZAVO_FEReadFrame(ZAZAVO_HANDLE hFile, FrameInfo* pFrame, FrameInfo* pFrame2);
/* To the first key frame at or after nTime (microseconds, as
 * FrameInfo.nTimeStamp). 1 for a null handle or when no key frame lies there
 * (times from 2^63 on included); the position is then unchanged. */
ZAZAVO_API int ZAZAVO_FESeekIFrame(ZAZAVO_HANDLE hFile, uint64_t nTime);
/* Answers nTime when the seek succeeded, 0 when it failed, 1 for a null handle. */
ZAZAVO_API int64_t ZAZAVO_FESeekIFrameAndGetPts(ZAZAVO_HANDLE hFile, int64_t nTime);
/* The key frame before, or after, the current one, in *pFrame: answers as
 * ZAZAVO_FEReadFrame; 1 also when there is no such key frame. On a damaged
 * recording a step gives up after a bounded number of probes. */
ZAZAVO_API int ZAZAVO_FEBackwardIFrame(ZAZAVO_HANDLE hFile, FrameInfo* pFrame, FrameInfo* pFrame2);
ZAZAVO_API int ZAZAVO_FEForwardIFrame(ZAZAVO_HANDLE hFile, FrameInfo* pFrame, FrameInfo* pFrame2);
/* 0, the record filled when pParam is not null; 1 for a null handle. */
ZAZAVO_API int ZAZAVO_FEGetVideoParam(ZAZAVO_HANDLE hFile, VideoParam* pParam);
ZAZAVO_API int ZAZAVO_FEGetAudioParam(ZAZAVO_HANDLE hFile, AudioParam* pParam);
/* 0 after copying the wave format and the three extra values; 1, nothing
 * written, for a null handle or any null pointer. */
ZAZAVO_API int ZAZAVO_FEGetWaveFormat(ZAZAVO_HANDLE hFile, WAVEFORMATEX* pFormat, uint32_t* pExtra1, uint32_t* pExtra2,
                                      uint32_t* pExtra3);
/* 0 after copying the record; 1, nothing written, for a null handle or record. */
ZAZAVO_API int ZAZAVO_FEGetFileInfo(ZAZAVO_HANDLE hFile, OpenFileInfo* pInfo);
/* 1, nothing written, for a null handle or record; otherwise the record is
 * copied and the answer is 0 when the recording carries terminal information,
 * else 1. */
ZAZAVO_API int ZAZAVO_FEGetTerminalInfo(ZAZAVO_HANDLE hFile, TerminalInfo* pInfo);
/* 0 after copying the record; 1, nothing written, for a null handle or record
 * and when the recording carries no IO names. */
ZAZAVO_API int ZAZAVO_FEGetIOName(ZAZAVO_HANDLE hFile, IONameInfo* pInfo);
/* 0 after copying the record; 1, nothing written, for a null handle or record. */
ZAZAVO_API int ZAZAVO_FEGetEncryptInfo(ZAZAVO_HANDLE hFile, EncryptInfo* pInfo);
/* 1 for a null handle; otherwise 0 (FLV recordings carry neither). */
ZAZAVO_API int ZAZAVO_HasGPS(ZAZAVO_HANDLE hFile);
ZAZAVO_API int ZAZAVO_HasWaterMark(ZAZAVO_HANDLE hFile);
/* Always answers 1; the arguments are never touched. */
ZAZAVO_API int ZAZAVO_GetWaterMarkKeyUser(ZAZAVO_HANDLE hFile, void* pArg1, void* pArg2, void* pArg3);
/* 0 when the buffer ends in a watermark trailer, else 1; 1 for null data or
 * fewer than 4 bytes. Only the last 4 of the nLen bytes are read. Keeps no
 * state: any thread. */
ZAZAVO_API int ZAZAVO_CheckWaterMark(const uint8_t* pData, int nLen);

/* Searching. Any number of threads may search at once; each callback runs on
 * the searching thread. Paths that do not fit a record's 260 bytes are left
 * out rather than cut. */

/* Reports each day folder (YYYY-MM-DD...) directly below szFolder. Always 0:
 * also for a null folder or callback, or a missing or unreadable folder (no
 * callback then). */
ZAZAVO_API int ZAZAVO_SearchDay(const char* szFolder, void* pUser, SearchDayCallback pfnCallback);
/* Reports the recordings of szFolder in groups of simultaneous recordings.
 * Always 0, as ZAZAVO_SearchDay. */
ZAZAVO_API int ZAZAVO_SearchFile(const char* szFolder, void* pUser, SearchFileCallback pfnCallback);
/* Reports one event per event folder of an alarm tree ("PerAlarm"). 1 for a
 * null folder or callback (no callback); otherwise 0. */
ZAZAVO_API int ZAZAVO_SearchEvent(const char* szFolder, void* pUser, SearchEventCallback pfnCallback);
/* Reports the group of simultaneous recordings that holds szFile. When no
 * group holds it (szFile is in no group, or no such file exists), every group
 * of its folder is reported instead, and the answer is 0 as well. 0 when a
 * group was reported; 1 when none was (the folder holds no recordings), and
 * for a null file or callback or a name without a folder part (no callback). */
ZAZAVO_API int ZAZAVO_SearchMatchFile(const char* szFile, void* pUser, SearchFileCallback pfnCallback);

/* Checking. Any number of threads may check at once. A check opens a file
 * with a reader of its own, never with one a host holds. Null records are
 * simply not filled. */

/* 0 when the name ends in ".flv" (any case); 1 otherwise and for null. */
ZAZAVO_API int ZAZAVO_CheckFileName(const char* szFile);
/* 0 when szFolder, or an alarm or event folder directly below it, holds a
 * recording that ZAZAVO_CheckFile accepts (its records then copied); 1 for a
 * null or empty folder, and when none does. */
ZAZAVO_API int ZAZAVO_CheckFolder(const char* szFolder, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3,
                                  TerminalInfo* pTerminalInfo, IONameInfo* pIONameInfo);
/* 1 for a null name or one that ZAZAVO_CheckFileName refuses. With nOpenArg3
 * 0 and both records null, 0 without opening; otherwise 0 when the file opens
 * (records copied), else the answer of ZAZAVO_FEOpenFile (1). */
ZAZAVO_API int ZAZAVO_CheckFile(const char* szFile, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3,
                                TerminalInfo* pTerminalInfo, IONameInfo* pIONameInfo);

/* Writing is not supported: these ignore any arguments, keep no state and
 * answer 0 on any thread. */
ZAZAVO_API int ZAZAVO_Initialize(void);
ZAZAVO_API int ZAZAVO_UnInitialize(void);
ZAZAVO_API int ZAZAVO_InitWriteFile(void);
ZAZAVO_API int ZAZAVO_WriteFileHeadParam(void);
ZAZAVO_API int ZAZAVO_WriteFileVideoParam(void);
ZAZAVO_API int ZAZAVO_WriteFileAudioParam(void);
ZAZAVO_API int ZAZAVO_WriteFileWriteFrame(void);
ZAZAVO_API int ZAZAVO_WriteFileCloseFile(void);

#ifdef __cplusplus
}
#endif

/* Layout checks: these records cross the boundary byte for byte. */
#ifdef __cplusplus
#define ZAZAVO_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define ZAZAVO_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif
#include <stddef.h>
ZAZAVO_STATIC_ASSERT(sizeof(SYSTEMTIME) == 16, "SYSTEMTIME is 16 bytes");
ZAZAVO_STATIC_ASSERT(sizeof(WAVEFORMATEX) == 18, "the wave format is 18 bytes");
ZAZAVO_STATIC_ASSERT(offsetof(WAVEFORMATEX, nSamplesPerSec) == 4, "nSamplesPerSec at 4");
ZAZAVO_STATIC_ASSERT(offsetof(WAVEFORMATEX, cbSize) == 16, "cbSize at 16");
ZAZAVO_STATIC_ASSERT(sizeof(FrameInfo) == 36, "FrameInfo is 36 bytes");
ZAZAVO_STATIC_ASSERT(offsetof(FrameInfo, pData) == 8, "pData at 8");
ZAZAVO_STATIC_ASSERT(offsetof(FrameInfo, nWidth) == 16, "nWidth at 16");
ZAZAVO_STATIC_ASSERT(offsetof(FrameInfo, nDataLen) == 20, "nDataLen at 20");
ZAZAVO_STATIC_ASSERT(offsetof(FrameInfo, nHeight) == 24, "nHeight at 24");
ZAZAVO_STATIC_ASSERT(offsetof(FrameInfo, nFrameType) == 28, "nFrameType at 28");
ZAZAVO_STATIC_ASSERT(offsetof(FrameInfo, nDataFormat) == 32, "nDataFormat at 32");
ZAZAVO_STATIC_ASSERT(sizeof(VideoParam) == 144, "VideoParam is 144 bytes");
ZAZAVO_STATIC_ASSERT(offsetof(VideoParam, dFrameRate) == 8, "dFrameRate at 8");
ZAZAVO_STATIC_ASSERT(offsetof(VideoParam, szCodec) == 16, "szCodec at 16");
ZAZAVO_STATIC_ASSERT(sizeof(AudioParam) == 20, "AudioParam is 20 bytes");
ZAZAVO_STATIC_ASSERT(offsetof(AudioParam, nExtra) == 16, "nExtra at 16");
ZAZAVO_STATIC_ASSERT(sizeof(OpenFileInfo) == 60, "OpenFileInfo is 60 bytes");
ZAZAVO_STATIC_ASSERT(offsetof(OpenFileInfo, nDuration) == 16, "nDuration at 16");
ZAZAVO_STATIC_ASSERT(offsetof(OpenFileInfo, nChn) == 20, "nChn at 20");
ZAZAVO_STATIC_ASSERT(offsetof(OpenFileInfo, bNameParsed) == 24, "bNameParsed at 24");
ZAZAVO_STATIC_ASSERT(offsetof(OpenFileInfo, nStartTime) == 28, "nStartTime at 28");
ZAZAVO_STATIC_ASSERT(offsetof(OpenFileInfo, nEndTime) == 36, "nEndTime at 36");
ZAZAVO_STATIC_ASSERT(offsetof(OpenFileInfo, dFrameRate) == 44, "dFrameRate at 44");
ZAZAVO_STATIC_ASSERT(sizeof(TerminalInfo) == 100, "TerminalInfo is 100 bytes");
ZAZAVO_STATIC_ASSERT(sizeof(IONameInfo) == 344, "IONameInfo is 344 bytes");
ZAZAVO_STATIC_ASSERT(sizeof(EncryptInfo) == 32, "EncryptInfo is 32 bytes");
ZAZAVO_STATIC_ASSERT(sizeof(RecGroupInfo) == 9456, "RecGroupInfo is 9456 bytes");
ZAZAVO_STATIC_ASSERT(offsetof(RecGroupInfo, szPicName) == 4160, "szPicName at 4160");
ZAZAVO_STATIC_ASSERT(offsetof(RecGroupInfo, nChn) == 8320, "nChn at 8320");
ZAZAVO_STATIC_ASSERT(offsetof(RecGroupInfo, nFileFlag) == 8384, "nFileFlag at 8384");
ZAZAVO_STATIC_ASSERT(offsetof(RecGroupInfo, reserved) == 8448, "reserved at 8448");
ZAZAVO_STATIC_ASSERT(offsetof(RecGroupInfo, nFileCount) == 9088, "nFileCount at 9088");
ZAZAVO_STATIC_ASSERT(offsetof(RecGroupInfo, stStartTime) == 9092, "stStartTime at 9092");
ZAZAVO_STATIC_ASSERT(offsetof(RecGroupInfo, nDuration) == 9108, "nDuration at 9108");
ZAZAVO_STATIC_ASSERT(offsetof(RecGroupInfo, stIOName) == 9112, "stIOName at 9112");
ZAZAVO_STATIC_ASSERT(sizeof(RecDayInfo) == 272, "RecDayInfo is 272 bytes");
ZAZAVO_STATIC_ASSERT(offsetof(RecDayInfo, szPath) == 12, "szPath at 12");
ZAZAVO_STATIC_ASSERT(sizeof(RecEventInfo) == 32, "RecEventInfo is 32 bytes");
ZAZAVO_STATIC_ASSERT(offsetof(RecEventInfo, nType) == 16, "nType at 16");
ZAZAVO_STATIC_ASSERT(offsetof(RecEventInfo, nAlarmMask) == 20, "nAlarmMask at 20");
ZAZAVO_STATIC_ASSERT(offsetof(RecEventInfo, nFlag) == 24, "nFlag at 24");
#undef ZAZAVO_STATIC_ASSERT

#endif /* DURUZURUZ_OVA_H */
