// Placeholder until the event and match-file searches land.
#include "search/rec_search.h"

int CRecSearch::SearchFolderEvents(const char*, void*, SearchEventCallback) { return 0; }
int CRecSearch::SearchMatchFile(const char*, void*, SearchFileCallback) { return 1; }
