// Placeholder until the FLV reader lands.
#include "search/file_search_flv.h"

int CFileSearchFLV::GetFrameRate(const char*, double* pRate) {
    if (pRate != nullptr) *pRate = 25.0;
    return 1;
}
