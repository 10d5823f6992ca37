// Placeholder until the day-folder grammar lands.
#include "search/day_folder_name.h"

int ParseDayFolderName(const char*, int*, int*, int*) { return 0; }
