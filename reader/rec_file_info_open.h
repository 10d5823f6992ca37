// Opening a recording only to learn about it, for the file checks and the
// file information of a search. The reader used is private to the call: it
// is not registered in the table of open readers, so a reader that a host
// holds is never taken, moved, read or rewound for such a question.
#pragma once

#include <cstdint>

#include "duruzuruz_ova.h"

// What a reader knows about its recording once open.
struct RecFileFacts {
    OpenFileInfo fileInfo;
    uint32_t bTerminalInfo;
    TerminalInfo terminalInfo;
    uint32_t bIOName;
    IONameInfo ioName;
    EncryptInfo encryptInfo;
};

class CRecFile;

// Copies the information records of an open reader.
void CopyRecFileFacts(const CRecFile& recFile, RecFileFacts* pFacts);

// Opens szFileName with the reader's Open arguments, copies its records into
// *pFacts and closes it again. Answers the result of Open: 0 with *pFacts
// filled, otherwise nothing written.
uint32_t OpenRecFileForInfo(const char* szFileName, int nChn, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3,
                            RecFileFacts* pFacts);
