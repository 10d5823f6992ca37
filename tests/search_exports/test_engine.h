// A search engine for tests: the FLV format hooks of the real engine, with
// readers made up by the test and a few procedures that can be intercepted.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "reader/rec_file.h"
#include "search/file_search_flv.h"
#include "search/rec_search.h"

// What a made-up reader reports once "opened".
struct FakeReaderSpec {
    int nDuration = 0;
    int nChn = 0;
    SYSTEMTIME stStart = {};
    uint8_t nEncryptByte = 0;
    bool bIOName = false;
    uint8_t nIONameFill = 0;
    uint8_t nTerminalFill = 0;
};

class FakeRecFile : public CRecFile {
public:
    explicit FakeRecFile(const FakeReaderSpec& spec);
    int Open(const char*, int, uint64_t, int, int) override { return 0; }
    int Close() override { return 0; }
    int SeekBegin() override { return 0; }
    int ReadFrame(FrameInfo*, FrameInfo*) override { return 1; }
    int SeekIFrame(uint64_t, int) override { return 1; }
    int BackwardIFrame(FrameInfo*, FrameInfo*) override { return 1; }
    int ForwardIFrame(FrameInfo*, FrameInfo*) override { return 1; }
    int64_t SeekIFrameAndGetPts(int64_t) override { return 0; }
};

struct OpenCall {
    std::string file;
    int nChn;
    uint64_t nOpenArg1;
    int nOpenArg2;
    int nOpenArg3;
};

class TestEngine : public CRecSearch {
public:
    explicit TestEngine(uint32_t nReadFileInfo = 0) { m_nReadFileInfo = nReadFileInfo; }

    // Files listed here open as made-up readers; every other file is opened
    // by the real engine (for information: with a reader of its own; to play:
    // through the table of open readers). Every opening is noted in opens.
    std::map<std::string, FakeReaderSpec> readers;
    std::vector<OpenCall> opens;
    bool bThrowOnOpen = false;
    // Runs before the grouping of every batch.
    std::function<void()> beforeGrouping;

    CRecFile* CreateRecFile(const char* szFileName, int nChn, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3,
                            uint32_t* pError) override;
    uint32_t OpenRecFileInfo(const char* szFileName, int nChn, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3,
                             RecFileFacts* pFacts) override;
    const char* CheckFileName(const char* szFileName) override { return Flv()->CheckFileName(szFileName); }
    int GetFileChannels(const char* szFileName, std::vector<uint32_t>& channels) override {
        return Flv()->GetFileChannels(szFileName, channels);
    }
    int IsRecFileName(const char* szFileName) override { return Flv()->IsRecFileName(szFileName); }
    int GetRecFileTime(const char* szFileName, SYSTEMTIME* pTime) override {
        return Flv()->GetRecFileTime(szFileName, pTime);
    }
    int GetFrameRate(const char* szFileName, double* pRate) override { return Flv()->GetFrameRate(szFileName, pRate); }
    int IsValidFolderName(const char* szName) override { return Flv()->IsValidFolderName(szName); }
    bool ListRecGroups(const std::vector<RecFileInfo>& files, std::vector<RecGroupFiles>& groups) override {
        if (beforeGrouping) beforeGrouping();
        return CRecSearch::ListRecGroups(files, groups);
    }

private:
    static CFileSearchFLV* Flv() { return CFileSearchFLV::GetInstance(); }
};
