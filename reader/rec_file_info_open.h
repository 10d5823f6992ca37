// Opening a recording only to learn about it, for the file checks, the file
// information of a search and the frame-rate probe: what the rest of the
// library asks of a recording without a reader of its own (this header
// brings no FFmpeg header with it). The opening reads the container's
// header, the first packets and the end of the file, and no more: no stream
// analysis over seconds of media, no decoder, filter or resampler; what it
// reports is what a reader opened for play reports.
//
// It reads at most 2 MiB of any file (kMostFlvInfoBytes, in all: the pieces
// of the FLV tags and every read of the demuxer after them); a read beyond
// that fails as a read error does. A recording costs far less: two reads of
// 64 KiB where its FLV tags tell all, a few more through the demuxer. Only a
// file whose information lies further in answers from what those 2 MiB
// showed, where the opening for play reads on: an end of more than the last
// windows of bytes that the demuxer does not read as tags (it is then read
// from the start, up to the bound), or a stream analysis of more. One kind
// of FLV is read whole, once, past the bound: one whose end holds tags and
// whose opening hints that a stream's clock steps back (a reset, a step back,
// a stated length beyond the packets' span). Its duration is known only from
// every packet, and a search must report the duration a player gets.
//
// The reader used is private to the call: it is not registered in the table
// of open readers, so a reader that a host holds is never taken, moved, read
// or rewound for such a question.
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
    // Bytes that the opening read from the file and the reads it made (0 when
    // not opened here, or when the information was kept from an earlier
    // opening of the unchanged file).
    uint64_t nBytesRead;
    uint64_t nReads;
};

class CRecFile;

// Copies the information records of an open reader.
void CopyRecFileFacts(const CRecFile& recFile, RecFileFacts* pFacts);

// Opens szFileName for its information, copies the records into *pFacts and
// closes it again, or copies what an earlier opening of the unchanged file
// read (file_info_cache.h). The arguments are those of a reader's Open.
// Answers what Open answers: 0 with *pFacts filled, otherwise nothing
// written.
uint32_t OpenRecFileForInfo(const char* szFileName, int nChn, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3,
                            RecFileFacts* pFacts);
