#include "reader/rec_file_info_open.h"

#include <cstring>
#include <memory>
#include <optional>

#include "platform/platform.h"
#include "reader/file_flv.h"
#include "reader/file_info_cache.h"
#include "reader/flv/flv_tag_info.h"
#include "reader/input/file_source.h"
#include "reader/input/read_once_source.h"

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

namespace {

// What the opening read: the reads made of the file and their bytes.
void NoteReads(const CReadOnceSource& source, RecFileFacts* pFacts) {
    pFacts->nBytesRead = source.BytesRead();
    pFacts->nReads = source.Reads();
}

}  // namespace

// The reader's Open takes nothing from the further arguments. The file is
// opened once: an FLV recording whose tags tell all answers from them, and
// any other file, or an FLV they leave in doubt, is opened through the
// demuxer, which reads what the tags' reading kept from memory.
uint32_t OpenRecFileForInfo(const char* szFileName, int nChn, uint64_t, int, int, RecFileFacts* pFacts) {
    if (szFileName == nullptr || pFacts == nullptr) return 1;
    CFileInfoCache& cache = CFileInfoCache::Instance();
    const std::optional<platform::FileIdentity> identity = platform::ReadFileIdentity(szFileName);
    if (identity && cache.Find(szFileName, nChn, *identity, pFacts)) return 0;
    std::unique_ptr<CFileSource> file = CFileSource::Open(platform::NativePath(szFileName).c_str());
    if (file == nullptr) return 1;
    auto source = std::make_unique<CReadOnceSource>(std::move(file), kMostFlvInfoBytes);
    CReadOnceSource* pSource = source.get();
    const std::optional<platform::FileIdentity> opened = pSource->Identity();
    OpenFileInfo info{};
    if (ReadFlvInfoFromTags(pSource, szFileName, nChn, &info) == FlvTagInfoAnswer::Answered) {
        *pFacts = RecFileFacts{};
        pFacts->fileInfo = info;
        NoteReads(*pSource, pFacts);
    } else {
        auto pReader = std::make_unique<CFileFLV>(CFileFLV::InfoOnly{});
        const int nResult = pReader->OpenForInfo(std::move(source), szFileName, nChn);
        if (nResult != 0) return static_cast<uint32_t>(nResult);
        CopyRecFileFacts(*pReader, pFacts);
        NoteReads(*pSource, pFacts);  // the reader owns the source until it goes
    }
    // Kept only when the file read is the one looked at before: a file that
    // changed in between is read again next time.
    if (identity && opened == identity && pFacts->fileInfo.bNameParsed != 0) {
        cache.Store(szFileName, nChn, *identity, *pFacts);
    }
    return 0;
}
