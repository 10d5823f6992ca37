// A host's reader handle is the table's number for the reader, carried in the
// pointer-sized handle type; it is never dereferenced.
#pragma once

#include <cstdint>

#include "duruzuruz_ova.h"

inline uintptr_t HandleNumber(ZAZAVO_HANDLE hFile) { return reinterpret_cast<uintptr_t>(hFile); }

// The handle type is the header's pointer; the number is never used as an address.
inline ZAZAVO_HANDLE HandleFromNumber(uintptr_t nHandle) {
    return reinterpret_cast<ZAZAVO_HANDLE>(nHandle);  // NOLINT(performance-no-int-to-ptr)
}
