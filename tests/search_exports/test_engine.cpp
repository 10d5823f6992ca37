/*
 * Opening hooks for the test engine. Each opening is first noted in opens and can then throw. A
 * file listed in readers gets a made-up reader built from its spec, and any other file goes to the
 * real engine. CreateRecFile keeps every made-up reader in a process-wide list, while
 * OpenRecFileInfo only copies the facts of a temporary one.
 */
#include "test_engine.h"

#include <cstring>
#include <stdexcept>

namespace {

// Made-up readers are handed back to the table of open readers, which does
// not know them; they stay reachable here for the life of the process.
std::vector<FakeRecFile*>& FakeReaders() {
    // Allocated with new and never deleted, so the list outlives static destruction.
    static auto* s_pReaders = new std::vector<FakeRecFile*>();
    return *s_pReaders;
}

}  // namespace

FakeRecFile::FakeRecFile(const FakeReaderSpec& spec) {
    m_fileInfo.nDuration = spec.nDuration;
    m_fileInfo.nChn = spec.nChn;
    m_fileInfo.stStart = spec.stStart;
    m_encryptInfo.data[0] = spec.nEncryptByte;
    m_bIOName = spec.bIOName ? 1 : 0;
    std::memset(&m_ioName, spec.nIONameFill, sizeof(m_ioName));
    // The I/O name and terminal info are filled throughout with one byte, so a test can recognise
    // them byte for byte.
    std::memset(&m_terminalInfo, spec.nTerminalFill, sizeof(m_terminalInfo));
}

CRecFile* TestEngine::CreateRecFile(const char* szFileName, int nChn, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3,
                                    uint32_t* pError) {
    opens.push_back({szFileName, nChn, nOpenArg1, nOpenArg2, nOpenArg3});
    // The call is noted before the throw, so openings that throw still appear in opens.
    if (bThrowOnOpen) throw std::runtime_error("open failed badly");
    const auto found = readers.find(szFileName);
    if (found == readers.end()) {
        return CFileSearchFLV::GetInstance()->CreateRecFile(szFileName, nChn, nOpenArg1, nOpenArg2, nOpenArg3, pError);
    }
    *pError = 0;
    FakeReaders().push_back(new FakeRecFile(found->second));
    return FakeReaders().back();
}

uint32_t TestEngine::OpenRecFileInfo(const char* szFileName, int nChn, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3,
                                     RecFileFacts* pFacts) {
    opens.push_back({szFileName, nChn, nOpenArg1, nOpenArg2, nOpenArg3});
    if (bThrowOnOpen) throw std::runtime_error("open failed badly");
    const auto found = readers.find(szFileName);
    if (found == readers.end()) {
        return CRecSearch::OpenRecFileInfo(szFileName, nChn, nOpenArg1, nOpenArg2, nOpenArg3, pFacts);
    }
    // The temporary reader ends with this statement and is never added to the list.
    CopyRecFileFacts(FakeRecFile(found->second), pFacts);
    return 0;
}
