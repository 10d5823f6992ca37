// Group reporting: the records of one folder become groups of simultaneous
// recordings, each handed to the host with its snapshot pictures.
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/platform.h"
#include "search/rec_search.h"
#include "search/search_helpers.h"
#include "support/bounded_format.h"

namespace {

constexpr int kMaxChannel = 15;
constexpr uint8_t kEncryptedBit = 0x80;
constexpr uint32_t kRecNameFlag = 1;
constexpr uint32_t kEncryptedFlag = 2;
// The one value of an open's third argument that asks for the reader's information.
constexpr int kOpenForInfo = 1;

std::array<uint32_t, 6> SecondOf(const SYSTEMTIME& time) {
    return {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
}

int GroupFileCount(const RecGroupInfo& group) {
    return std::clamp(group.nFileCount, 0, static_cast<int>(ZAZAVO_MAX_GROUP_FILES));
}

// What ReadGroupFileInfo takes from the reader of the file that speaks for a group.
struct ReaderFacts {
    OpenFileInfo fileInfo;
    uint8_t nEncryptByte;
};

// Updates the group from the reader of its file i, which speaks for it.
void TakeReaderFacts(CRecSearch& engine, RecGroupInfo& group, int i, const ReaderFacts& facts) {
    const char* szFileName = group.szFileName[i];
    if (facts.fileInfo.stStart.wYear != 0) {
        group.stStartTime = facts.fileInfo.stStart;
    } else {
        // The grouping's time stays when the name gives none either.
        SYSTEMTIME stNameTime = {};
        if (engine.GetRecFileTime(szFileName, &stNameTime) != 0) group.stStartTime = stNameTime;
    }
    group.nDuration = std::max(group.nDuration, facts.fileInfo.nDuration);
    group.nFileFlag[i] = engine.IsRecFileName(szFileName) != 0 ? kRecNameFlag : 0;
    if ((facts.nEncryptByte & kEncryptedBit) != 0) {
        for (int j = 0; j < GroupFileCount(group); ++j) group.nFileFlag[j] |= kEncryptedFlag;
    }
    group.nChn[i] = std::min(facts.fileInfo.nChn, kMaxChannel);
}

}  // namespace

int CRecSearch::ReportRecGroups(const std::vector<RecFileInfo>& files, void* pUser, SearchFileCallback pfnCallback,
                                const char* szMatchName) {
    if (files.empty() || pfnCallback == nullptr) return 1;
    std::vector<RecGroupFiles> groups;
    ListRecGroups(files, groups);
    SelectRecGroupByFile(groups, szMatchName);

    PictureListings listings;
    int nCount = 0;
    // Two records for the whole search, whatever the number of groups.
    RecGroupInfo group;
    RecGroupInfo record;
    for (const RecGroupFiles& listed : groups) {
        FillRecGroupInfo(listed, group);
        if (ReadGroupFileInfo(group) == 0) continue;
        std::memset(&record, 0, sizeof(record));
        FilterGroupFiles(group, record);
        if (record.nFileCount <= 0) continue;
        ++nCount;
        FindGroupPictures(record, listings);
        pfnCallback(&record, pUser);
    }
    return nCount == 0 ? 1 : 0;
}

// Each file is opened with a reader of its own (OpenRecFileInfo), so that a
// search never moves a recording that the host is playing.
int CRecSearch::ReadGroupFileInfo(RecGroupInfo& group) {
    if (ReadFileInfoFlag() == 0) return 1;
    const int nFiles = GroupFileCount(group);
    auto pFacts = std::make_unique<RecFileFacts>();
    for (int i = 0; i < nFiles; ++i) {
        const char* szFileName = group.szFileName[i];
        if (SkipFileInfo(szFileName) != 0) continue;
        if (OpenRecFileInfo(szFileName, group.nChn[i], 0, 0, kOpenForInfo, pFacts.get()) != 0) continue;
        const ReaderFacts facts = {pFacts->fileInfo, pFacts->encryptInfo.data[0]};
        // A file without a duration does not speak for a group while a later
        // file of it may still do so.
        if (nFiles > 1 && i != nFiles - 1 && facts.fileInfo.nDuration == 0) continue;
        if (pFacts->bIOName != 0) std::memcpy(&group.stIOName, &pFacts->ioName, sizeof(IONameInfo));
        TakeReaderFacts(*this, group, i, facts);
        return 1;
    }
    return 0;
}

// The pictures of the folder of the group's first file that share the
// group's start second: the first 16 in enumeration order.
void CRecSearch::FindGroupPictures(RecGroupInfo& record, PictureListings& listings) {
    const char* szFirstFile = record.szFileName[0];
    const size_t nFolderLength = FolderPartLength(szFirstFile);
    if (nFolderLength == 0) return;
    // A folder whose pattern does not fit lists no pictures.
    const std::string folder(szFirstFile, nFolderLength);
    auto listing = listings.find(folder);
    if (listing == listings.end()) listing = listings.emplace(folder, ListFolderPictures(folder)).first;
    const auto pictures = listing->second.find(SecondOf(record.stStartTime));
    if (pictures == listing->second.end()) return;
    int nPictures = 0;
    for (const std::string& picture : pictures->second) {
        std::memcpy(record.szPicName[nPictures++], picture.c_str(), picture.size() + 1);
    }
}

// Lists the folder's pictures once and dates each by its name. Only the
// first 16 of a second are kept: no group takes more.
PicturesBySecond CRecSearch::ListFolderPictures(const std::string& folder) {
    PicturesBySecond bySecond;
    SearchPath pattern;
    if (!FormatPath(pattern, "%s*.jpg", folder.c_str())) return bySecond;
    for (const platform::DirEntry& entry : ListSearchFolder(pattern)) {
        SearchPath picture;
        if (entry.isDirectory) continue;
        if (!FormatPath(picture, "%s%s", folder.c_str(), entry.name.c_str())) continue;
        SYSTEMTIME stPictureTime = {};
        if (GetRecFileTime(picture, &stPictureTime) == 0) continue;
        std::vector<std::string>& pictures = bySecond[SecondOf(stPictureTime)];
        if (pictures.size() < ZAZAVO_MAX_GROUP_FILES) pictures.emplace_back(picture);
    }
    return bySecond;
}
