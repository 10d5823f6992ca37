// Placeholders for the procedures that have not landed yet.
#include "search/day_folder_name.h"
#include "search/day_search.h"
#include "search/file_search_flv.h"
#include "search/rec_file_name.h"

// Succeeds for any path, with exactly one empty token; the extension output is left as it was.
bool SplitRecFileName(const char*, std::vector<std::string>& tokens, std::string*) {
    tokens.assign(1, std::string());
    return true;
}
// Refuses every name and writes none of its outputs.
bool ParseRecFileName(const char*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, SYSTEMTIME*, std::string*) {
    return false;
}
// Each of these date and time readers finds nothing and leaves its outputs untouched.
bool ParseDate(const char*, int*, int*, int*) { return false; }
bool ParseTime(const char*, int*, int*, int*) { return false; }
bool FindDateTimeInName(const char*, SYSTEMTIME*) { return false; }
bool GetRecFileTime(const char*, SYSTEMTIME*) { return false; }
// Answers 0 rather than a year.
int CurrentYearBound() { return 0; }
int ParseDayFolderName(const char*, int*, int*, int*) { return 0; }
// Never calls the callback and answers 0.
int SearchDayFolders(const char*, void*, SearchDayCallback) { return 0; }

// m_nReadFileInfo starts at 0, and nothing shown here changes it.
CRecSearch::CRecSearch() : m_nReadFileInfo(0) {}
CRecSearch::~CRecSearch() = default;
int CRecSearch::SkipFileInfo(const char*) { return 0; }
bool CRecSearch::GroupRecFiles(const std::vector<RecFileInfo>&, std::vector<RecGroupInfo>&) { return false; }
int CRecSearch::IsValidFolderName(const char*) { return 0; }
// Answers 1 and leaves the group as it was.
int CRecSearch::ReadGroupFileInfo(RecGroupInfo&) { return 1; }
int CRecSearch::ReservedOperation1() { return 0; }
int64_t CRecSearch::GetRecFileTimeT(const char*) { return 0; }
// out receives a full copy of the group, so no file is dropped.
void CRecSearch::FilterGroupFiles(const RecGroupInfo& group, RecGroupInfo& out) { out = group; }
bool CRecSearch::SelectGroupByFile(std::vector<RecGroupInfo>&, const char*) { return false; }
// Answers 1 without calling the callback for any group.
int CRecSearch::ReportRecGroups(const std::vector<RecFileInfo>&, void*, SearchFileCallback, const char*) { return 1; }
void CRecSearch::ReservedOperation2(const char*, uint32_t*, uint32_t) {}
int CRecSearch::SearchFolderFiles(const char*, void*, SearchFileCallback) { return 0; }
void CRecSearch::ScanFolderFiles(const char*, const char*, std::vector<RecFileInfo>&) {}
bool CRecSearch::AddRecFile(const char*, std::vector<RecFileInfo>&) { return false; }
int CRecSearch::SearchFolderEvents(const char*, void*, SearchEventCallback) { return 0; }
// This and the three check calls below answer 1 without opening any file or writing the terminal
// and IO name outputs.
int CRecSearch::SearchMatchFile(const char*, void*, SearchFileCallback) { return 1; }
int CRecSearch::CheckRecFile(const char*, uint64_t, int, int, TerminalInfo*, IONameInfo*) { return 1; }
int CRecSearch::OpenCheckRecFile(const char*, int, uint64_t, int, int, TerminalInfo*, IONameInfo*) { return 1; }
int CRecSearch::CheckFolderFiles(const char*, uint64_t, int, int, TerminalInfo*, IONameInfo*, uint32_t) { return 1; }
void CRecSearch::FindGroupPictures(RecGroupInfo&) {}
bool MergeNearGroups(std::map<int64_t, std::vector<RecFileInfo>>&) { return false; }

CFileSearchFLV::CFileSearchFLV() = default;
// A function-local static is built once, on the first call, and C++11 guards that start across
// threads; every call gets the same address.
CFileSearchFLV* CFileSearchFLV::GetInstance() {
    static CFileSearchFLV s_engine;
    return &s_engine;
}
// Never returns a file object; when pError is given it receives 1, so a caller must handle the
// null result.
CRecFile* CFileSearchFLV::CreateRecFile(const char*, int, uint64_t, int, int, uint32_t* pError) {
    if (pError != nullptr) *pError = 1;
    return nullptr;
}
const char* CFileSearchFLV::CheckFileName(const char*) { return nullptr; }
// Appends channel 0 without clearing what the vector already holds, then answers 1.
int CFileSearchFLV::GetFileChannels(const char*, std::vector<uint32_t>& channels) {
    channels.push_back(0);
    return 1;
}
int CFileSearchFLV::IsRecFileName(const char*) { return 0; }
int CFileSearchFLV::GetRecFileTime(const char*, SYSTEMTIME*) { return 0; }
// Writes 25.0 when a pointer is given and answers 1 either way.
int CFileSearchFLV::GetFrameRate(const char*, double* pRate) {
    if (pRate != nullptr) *pRate = 25.0;
    return 1;
}
int CFileSearchFLV::IsValidFolderName(const char*) { return 0; }
