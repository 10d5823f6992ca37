#pragma once

#include "duruzuruz_ova.h"

// Reports every day folder (YYYY-MM-DD) directly below szFolder; always 0.
int SearchDayFolders(const char* szFolder, void* pUser, SearchDayCallback pfnCallback);
