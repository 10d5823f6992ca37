#pragma once

// 1 when name is a day folder "YYYY-MM-DD..." (1970 to 2050), with the date
// written; 0 otherwise, outputs untouched.
int ParseDayFolderName(const char* szName, int* pYear, int* pMonth, int* pDay);
