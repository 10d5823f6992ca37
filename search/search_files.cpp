// Placeholder until the file search lands.
#include "search/rec_search.h"

int CRecSearch::SearchFolderFiles(const char*, void*, SearchFileCallback) { return 0; }
void CRecSearch::ScanFolderFiles(const char*, const char*, std::vector<RecFileInfo>&) {}
bool CRecSearch::AddRecFile(const char*, std::vector<RecFileInfo>&) { return false; }
