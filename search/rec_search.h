// The search engine: the search procedures, written in terms of the format
// hooks that a derived class supplies (CFileSearchFLV for FLV recordings).
//
// Where its methods live:
//   rec_search.cpp         construction (reads Player.ini: ReadFileInfoSetting), the hooks' defaults
//                          (SkipFileInfo, IsValidFolderName), GetRecFileTimeT,
//                          OpenRecFileInfo
//   search_files.cpp       the file search: SearchFolderFiles, ScanFolderFiles,
//                          AddRecFile
//   search_events.cpp      the event and match-file searches: SearchFolderEvents,
//                          SearchMatchFile
//   group_rec_files.cpp    grouping: ListRecGroups, GroupRecFiles, MergeNearGroups,
//                          FilterGroupFiles, SelectGroupByFile
//   report_rec_groups.cpp  reporting groups to the host: ReportRecGroups,
//                          ReadGroupFileInfo, FindGroupPictures, ListFolderPictures
//   check_files.cpp        the checks: CheckRecFile, OpenCheckRecFile,
//                          CheckFolderFiles
//   file_search_flv.cpp    CFileSearchFLV: the one engine object and its FLV hooks
//   frame_rate_probe.cpp   CFileSearchFLV::GetFrameRate
// Beside the engine: day_search.cpp (the day search needs no engine),
// day_folder_name.cpp (day folder names) and search_helpers.cpp (folder paths
// and alarm trees, shared by the searches).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "duruzuruz_ova.h"
#include "reader/rec_file_info_open.h"
#include "search/rec_file_info.h"

class CRecFile;

// One group of simultaneous recordings as a search keeps it until it is
// reported: the records of its files in the scan's list, ordered by channel,
// at most 16. The whole RecGroupInfo (over 9 KB) is filled only for its report.
using RecGroupFiles = std::vector<const RecFileInfo*>;

// The snapshot pictures of the folders that one report looks at, each folder
// listed and dated once: by folder, then by the second of the picture's
// time, the first pictures of that second in enumeration order.
using PicturesBySecond = std::map<std::array<uint32_t, 6>, std::vector<std::string>>;
using PictureListings = std::map<std::string, PicturesBySecond>;

class CRecSearch {
public:
    CRecSearch();
    virtual ~CRecSearch();
    CRecSearch(const CRecSearch&) = delete;
    CRecSearch& operator=(const CRecSearch&) = delete;

    // Format hooks, in their fixed order (file_search_flv.cpp, frame_rate_probe.cpp;
    // the defaults in rec_search.cpp).
    virtual CRecFile* CreateRecFile(const char* szFileName, int nChn, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3,
                                    uint32_t* pError) = 0;
    virtual const char* CheckFileName(const char* szFileName) = 0;
    virtual int GetFileChannels(const char* szFileName, std::vector<uint32_t>& channels) = 0;
    virtual int IsRecFileName(const char* szFileName) = 0;
    virtual int GetRecFileTime(const char* szFileName, SYSTEMTIME* pTime) = 0;
    virtual int GetFrameRate(const char* szFileName, double* pRate) = 0;
    virtual int SkipFileInfo(const char* szFileName);
    // Shared procedures, in their fixed order (the map above gives their files).
    virtual bool GroupRecFiles(const std::vector<RecFileInfo>& files, std::vector<RecGroupInfo>& groups);
    virtual int IsValidFolderName(const char* szName);
    virtual int ReadGroupFileInfo(RecGroupInfo& group);
    virtual int64_t GetRecFileTimeT(const char* szFileName);
    virtual void FilterGroupFiles(const RecGroupInfo& group, RecGroupInfo& out);
    virtual bool SelectGroupByFile(std::vector<RecGroupInfo>& groups, const char* szFileName);
    virtual int ReportRecGroups(const std::vector<RecFileInfo>& files, void* pUser, SearchFileCallback pfnCallback,
                                const char* szMatchName);
    // Opens a recording only to read its information records, with a reader
    // of its own that no host shares (the checks and the file information of
    // the searches never touch a reader a host holds). Answers 0 with *pFacts
    // filled, else the error code of the open.
    virtual uint32_t OpenRecFileInfo(const char* szFileName, int nChn, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3,
                                     RecFileFacts* pFacts);
    // The grouping of GroupRecFiles with the groups kept compact: what
    // ReportRecGroups works on, filling one RecGroupInfo per report. The
    // records of files must outlive groups. True when a group was appended.
    virtual bool ListRecGroups(const std::vector<RecFileInfo>& files, std::vector<RecGroupFiles>& groups);

    // Searches and checks behind the exports (search_files.cpp, search_events.cpp,
    // check_files.cpp, report_rec_groups.cpp).
    int SearchFolderFiles(const char* szFolder, void* pUser, SearchFileCallback pfnCallback);
    void ScanFolderFiles(const char* szFolder, const char* szPattern, std::vector<RecFileInfo>& files);
    bool AddRecFile(const char* szPath, std::vector<RecFileInfo>& files);
    int SearchFolderEvents(const char* szFolder, void* pUser, SearchEventCallback pfnCallback);
    int SearchMatchFile(const char* szFile, void* pUser, SearchFileCallback pfnCallback);
    int CheckRecFile(const char* szFile, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3, TerminalInfo* pTerminalInfo,
                     IONameInfo* pIONameInfo);
    int OpenCheckRecFile(const char* szFile, int nChn, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3,
                         TerminalInfo* pTerminalInfo, IONameInfo* pIONameInfo);
    int CheckFolderFiles(const char* szFolder, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3,
                         TerminalInfo* pTerminalInfo, IONameInfo* pIONameInfo, uint32_t bSubFolders);
    void FindGroupPictures(RecGroupInfo& record, PictureListings& listings);
    PicturesBySecond ListFolderPictures(const std::string& folder);

    uint32_t ReadFileInfoFlag() const { return m_nReadFileInfo; }

protected:
    uint32_t m_nReadFileInfo;     // "IsReadFileInfo" of "Player.ini"; non-zero opens files
    std::string m_strConfigPath;  // full path of "Player.ini"
};

// "IsReadFileInfo" of section "Config" of the "Player.ini" at szConfigPath
// (UTF-8; nullptr or empty: no file), read as Windows reads a profile integer;
// default 0, and any other value turns the file information on.
uint32_t ReadFileInfoSetting(const char* szConfigPath);

// Merges each group into the next when their keys are at most 3 seconds
// apart, their first records share the day and they hold fewer than 16 files
// together. Answers whether any merge happened.
bool MergeNearGroups(std::map<int64_t, std::vector<RecFileInfo>>& groupsByTime);
bool MergeNearGroups(std::map<int64_t, RecGroupFiles>& groupsByTime);
// A zeroed record filled from a compact group: start time, count, and each
// file's name, channel and flags.
void FillRecGroupInfo(const RecGroupFiles& group, RecGroupInfo& record);
// SelectGroupByFile for compact groups.
bool SelectRecGroupByFile(std::vector<RecGroupFiles>& groups, const char* szFileName);
