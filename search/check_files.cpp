// Placeholder until the checks land.
#include "search/rec_search.h"

int CRecSearch::CheckRecFile(const char*, uint64_t, int, int, TerminalInfo*, IONameInfo*) { return 1; }
int CRecSearch::OpenCheckRecFile(const char*, int, uint64_t, int, int, TerminalInfo*, IONameInfo*) { return 1; }
int CRecSearch::CheckFolderFiles(const char*, uint64_t, int, int, TerminalInfo*, IONameInfo*, uint32_t) { return 1; }
