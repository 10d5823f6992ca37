// The record of one recording file found by a folder scan.
#pragma once

#include <cstdint>

#include "duruzuruz_ova.h"

struct RecFileInfo {
    SYSTEMTIME stStartTime;  // all zero when no time was found
    int32_t nChn;            // channel from the name; 0 outside the grammar
    uint32_t nFileFlag;      // bit 0: recording name with ".flv"; bit 1: encrypted
    char szFileName[ZAZAVO_MAX_PATH];
};
