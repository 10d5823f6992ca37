/*
 * Opening hook for a test engine that counts its made-up readers. s_nLive rises with each
 * FakeRecFile made and falls with each one destroyed, so a test can see whether every reader
 * handed out was destroyed. A file not listed in readers fails with error 1 instead of reaching a
 * real engine.
 */
#include "test_engine.h"

#include <cstring>
#include <stdexcept>

int FakeRecFile::s_nLive = 0;

FakeRecFile::FakeRecFile(const FakeReaderSpec& spec) {
    ++s_nLive;
    m_fileInfo.nDuration = spec.nDuration;
    m_fileInfo.nChn = spec.nChn;
    m_fileInfo.stStart = spec.stStart;
    m_encryptInfo.data[0] = spec.nEncryptByte;
    m_bIOName = spec.bIOName ? 1 : 0;
    std::memset(&m_ioName, spec.nIONameFill, sizeof(m_ioName));
    std::memset(&m_terminalInfo, spec.nTerminalFill, sizeof(m_terminalInfo));
}

FakeRecFile::~FakeRecFile() { --s_nLive; }

CRecFile* TestEngine::CreateRecFile(const char* szFileName, int nChn, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3,
                                    uint32_t* pError) {
    opens.push_back({szFileName, nChn, nOpenArg1, nOpenArg2, nOpenArg3});
    if (bThrowOnOpen) throw std::runtime_error("open failed badly");
    const auto found = readers.find(szFileName);
    if (found == readers.end()) {
        *pError = 1;
        return nullptr;
    }
    *pError = 0;
    // Not registered in the table: the table destroys it when it is handed back.
    return new FakeRecFile(found->second);
}
