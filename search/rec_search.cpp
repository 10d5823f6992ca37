#include "search/rec_search.h"

#include "platform/platform.h"
#include "search/day_folder_name.h"
#include "support/app_paths.h"
#include "support/bounded_format.h"
#include "support/rec_file_name.h"
#include "support/rec_file_time.h"

CRecSearch::CRecSearch() : m_nReadFileInfo(0) {
    // "Player.ini" lies beside the host program. An unknown host directory or
    // a path that does not fit counts as a missing file: the flag stays 0
    // (an empty directory would otherwise read a Player.ini of the working
    // directory).
    const char* szAppDirectory = GetAppDirectory();
    char szConfigPath[ZAZAVO_MAX_PATH] = {};
    if (szAppDirectory == nullptr || szAppDirectory[0] == '\0') return;
    if (!FormatPath(szConfigPath, "%sPlayer.ini", szAppDirectory)) return;
    m_strConfigPath = szConfigPath;
    m_nReadFileInfo = ReadFileInfoSetting(szConfigPath);
}

// Any value other than 0 turns the file information on, a negative one too.
uint32_t ReadFileInfoSetting(const char* szConfigPath) {
    if (szConfigPath == nullptr || szConfigPath[0] == '\0') return 0;
    return static_cast<uint32_t>(platform::ReadIniInt(szConfigPath, "Config", "IsReadFileInfo", 0));
}

CRecSearch::~CRecSearch() = default;

int CRecSearch::SkipFileInfo(const char*) { return 0; }

int CRecSearch::IsValidFolderName(const char* szName) {
    int nYear = 0, nMonth = 0, nDay = 0;
    return ParseDayFolderName(szName, &nYear, &nMonth, &nDay);
}

int64_t CRecSearch::GetRecFileTimeT(const char* szFileName) {
    if (szFileName == nullptr) return 0;
    // The recorder's wall-clock time as its name states it, counted without
    // the player's zone: the same names group alike wherever they are played.
    SYSTEMTIME stTime{};
    if (FindRecNameTime(szFileName, &stTime)) return WallClockSeconds(stTime);
    // No time in the name: the moment of the last write.
    return LastWriteSeconds(szFileName);
}

uint32_t CRecSearch::OpenRecFileInfo(const char* szFileName, int nChn, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3,
                                     RecFileFacts* pFacts) {
    return OpenRecFileForInfo(szFileName, nChn, nOpenArg1, nOpenArg2, nOpenArg3, pFacts);
}
