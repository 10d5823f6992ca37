// Placeholder until the day search lands.
#include "search/day_search.h"

int SearchDayFolders(const char*, void*, SearchDayCallback) { return 0; }
