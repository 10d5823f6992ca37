#include "reader/rec_file_info_open.h"

#include <cstring>
#include <memory>
#include <optional>

#include "platform/platform.h"
#include "reader/file_flv.h"
#include "reader/file_info_cache.h"
#include "reader/flv_tag_info.h"

void CopyRecFileFacts(const CRecFile& recFile, RecFileFacts* pFacts) {
    std::memcpy(&pFacts->fileInfo, &recFile.m_fileInfo, sizeof(OpenFileInfo));
    pFacts->bTerminalInfo = recFile.m_bTerminalInfo;
    std::memcpy(&pFacts->terminalInfo, &recFile.m_terminalInfo, sizeof(TerminalInfo));
    pFacts->bIOName = recFile.m_bIOName;
    std::memcpy(&pFacts->ioName, &recFile.m_ioName, sizeof(IONameInfo));
    std::memcpy(&pFacts->encryptInfo, &recFile.m_encryptInfo, sizeof(EncryptInfo));
    pFacts->nBytesRead = 0;
    pFacts->nReads = 0;
}

// The reader's Open takes nothing from the further arguments.
uint32_t OpenRecFileForInfo(const char* szFileName, int nChn, uint64_t, int, int, RecFileFacts* pFacts) {
    if (szFileName == nullptr || pFacts == nullptr) return 1;
    CFileInfoCache& cache = CFileInfoCache::Instance();
    const std::optional<platform::FileIdentity> identity = platform::ReadFileIdentity(szFileName);
    if (identity && cache.Find(szFileName, nChn, *identity, pFacts)) return 0;
    // An FLV recording whose tags tell all answers from them; any other file,
    // and any FLV they leave in doubt, is opened through the demuxer.
    std::optional<platform::FileIdentity> readIdentity;
    if (ReadFlvInfoFromTags(szFileName, nChn, pFacts, &readIdentity) == FlvTagInfoAnswer::Answered) {
        if (identity && readIdentity == identity && pFacts->fileInfo.bNameParsed != 0) {
            cache.Store(szFileName, nChn, *identity, *pFacts);
        }
        return 0;
    }
    auto pReader = std::make_unique<CFileFLV>(CFileFLV::InfoOnly{});
    const int nResult = pReader->OpenForInfo(szFileName, nChn);
    if (nResult != 0) return static_cast<uint32_t>(nResult);
    CopyRecFileFacts(*pReader, pFacts);
    pFacts->nBytesRead = pReader->BytesRead();
    pFacts->nReads = pReader->ReadCount();
    // Kept only when the file read is the one looked at before: a file that
    // changed in between is read again next time.
    if (identity && pReader->OpenedFileIdentity() == identity && pFacts->fileInfo.bNameParsed != 0) {
        cache.Store(szFileName, nChn, *identity, *pFacts);
    }
    return 0;
}
