// The FLV search engine, the one engine object of the process: the format
// hooks for FLV recordings (file_search_flv.cpp; GetFrameRate in
// frame_rate_probe.cpp) over the procedures of CRecSearch (rec_search.h maps
// their files).
#pragma once

#include "search/rec_search.h"

class CFileSearchFLV : public CRecSearch {
public:
    // Created on first use, once, whatever the number of threads calling.
    static CFileSearchFLV* GetInstance();

    CRecFile* CreateRecFile(const char* szFileName, int nChn, uint64_t nOpenArg1, int nOpenArg2, int nOpenArg3,
                            uint32_t* pError) override;
    const char* CheckFileName(const char* szFileName) override;
    int GetFileChannels(const char* szFileName, std::vector<uint32_t>& channels) override;
    int IsRecFileName(const char* szFileName) override;
    int GetRecFileTime(const char* szFileName, SYSTEMTIME* pTime) override;
    int GetFrameRate(const char* szFileName, double* pRate) override;
    int IsValidFolderName(const char* szName) override;

private:
    CFileSearchFLV();
    friend struct FileSearchFLVFactory;
};
