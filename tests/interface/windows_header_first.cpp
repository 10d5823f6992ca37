// A Windows host that includes <windows.h> first gets Windows' own
// SYSTEMTIME and WAVEFORMATEX from the header, so the records the library
// fills go straight to Windows calls.
#include <windows.h>

#include <type_traits>

#include "duruzuruz_ova.h"

static_assert(std::is_same<decltype(OpenFileInfo::stStart), ::_SYSTEMTIME>::value, "Windows' SYSTEMTIME");
static_assert(std::is_same<WAVEFORMATEX, ::tWAVEFORMATEX>::value, "Windows' WAVEFORMATEX");
static_assert(std::is_same<decltype(WAVEFORMATEX::nSamplesPerSec), DWORD>::value, "fields of Windows' types");

bool StartAsFileTimeWindowsFirst(const OpenFileInfo& info, FILETIME* fileTime) {
    return SystemTimeToFileTime(&info.stStart, fileTime) != 0;
}

DWORD BytesPerSecondWindowsFirst(LPCWAVEFORMATEX format) { return format->nAvgBytesPerSec; }
