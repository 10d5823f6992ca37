#include "reader/rec_file_info_open.h"

#include <cstring>
#include <memory>

#include "reader/file_flv.h"

void CopyRecFileFacts(const CRecFile& recFile, RecFileFacts* pFacts) {
    std::memcpy(&pFacts->fileInfo, &recFile.m_fileInfo, sizeof(OpenFileInfo));
    pFacts->bTerminalInfo = recFile.m_bTerminalInfo;
    std::memcpy(&pFacts->terminalInfo, &recFile.m_terminalInfo, sizeof(TerminalInfo));
    pFacts->bIOName = recFile.m_bIOName;
    std::memcpy(&pFacts->ioName, &recFile.m_ioName, sizeof(IONameInfo));
    std::memcpy(&pFacts->encryptInfo, &recFile.m_encryptInfo, sizeof(EncryptInfo));
}

uint32_t OpenRecFileForInfo(const char* szFileName, int nChn, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3,
                            RecFileFacts* pFacts) {
    if (szFileName == nullptr || pFacts == nullptr) return 1;
    auto pReader = std::make_unique<CFileFLV>();
    const int nResult = pReader->Open(szFileName, nChn, nOpenArg1, nOpenArg2, nOpenArg3);
    if (nResult != 0) return static_cast<uint32_t>(nResult);
    CopyRecFileFacts(*pReader, pFacts);
    return 0;
}
