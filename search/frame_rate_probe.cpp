// The frame-rate probe: an opening of its own, outside the open-reader table.
#include <memory>

#include "reader/rec_file_info_open.h"
#include "search/file_search_flv.h"

int CFileSearchFLV::GetFrameRate(const char* szFileName, double* pRate) {
    if (pRate == nullptr) return 1;
    *pRate = 25.0;
    // The file information's rate is the video rate kept within 0 to 50,
    // else 25, as the probe reports it.
    auto pFacts = std::make_unique<RecFileFacts>();
    if (OpenRecFileForInfo(szFileName, 0, 0, 0, 0, pFacts.get()) == 0) *pRate = pFacts->fileInfo.dFrameRate;
    return 1;
}
