// A Windows host that includes the header before <windows.h> (and the
// multimedia header) still compiles: Windows takes the header's records.
#include "duruzuruz_ova.h"

#include <windows.h>
// After <windows.h>, which it needs.
#include <mmsystem.h>

bool StartAsFileTimeWindowsLast(const OpenFileInfo& info, FILETIME* fileTime) {
    return SystemTimeToFileTime(&info.stStart, fileTime) != 0;
}

DWORD BytesPerSecondWindowsLast(LPCWAVEFORMATEX format) { return format->nAvgBytesPerSec; }
