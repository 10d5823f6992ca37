// The frame-rate probe: a reader of its own, outside the open-reader table.
#include "reader/file_flv.h"
#include "search/file_search_flv.h"

int CFileSearchFLV::GetFrameRate(const char* szFileName, double* pRate) {
    if (pRate == nullptr) return 1;
    *pRate = 25.0;
    CFileFLV reader;
    if (reader.Open(szFileName, 0, 0, 0, 0) == 0) {
        VideoParam video{};
        reader.GetVideoParam(&video);
        *pRate = (video.dFrameRate > 0.0 && video.dFrameRate < 50.0) ? video.dFrameRate : 25.0;
        reader.Close();
    }
    return 1;
}
