// The recording-name grammar and the time lookups shared by the reader and
// the searches, kept below both so that neither includes the other for it.
// Nothing here opens a file; the last-write time is the only thing read from
// the file system, as the last fallback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "duruzuruz_ova.h"

// The folder of an alarm tree, which holds one event folder per alarm.
constexpr char kAlarmFolderName[] = "PerAlarm";
// Characters of the time stamp in an event folder's name "x_YYMMDDHHMMSS_y_z".
constexpr size_t kEventFolderStampLength = 12;

// Splits the stem of the path's base name at '_' into tokens (cleared first);
// the extension (from the last '.', dot included) goes to *pExtension when the
// base name has a dot. Always produces at least one token.
bool SplitRecFileName(const char* szPath, std::vector<std::string>& tokens, std::string* pExtension);

// Parses "KK_CHN_MASK_NUM_DATETIME.ext". Every output is optional. Answers
// true when the name is in the grammar and, when a time was asked for, a time
// was found (from the date-time token, a date and time elsewhere in it, the
// folder's name in the recorder's form, a date and time in the folders' names,
// or the last-write time in local time, in that order).
bool ParseRecFileName(const char* szPath, uint32_t* pKind, uint32_t* pChn, uint32_t* pAlarmMask, uint32_t* pNumber,
                      SYSTEMTIME* pTime, std::string* pExtension);

// YYYYMMDD, YYYY-MM-DD, or "x-YYMMDD" / "x_YYMMDD"; years 1970 to the current
// year bound. Outputs written only on success.
bool ParseDate(const char* szText, int* pYear, int* pMonth, int* pDay);
// HHMMSS at the start of the text.
bool ParseTime(const char* szText, int* pHour, int* pMinute, int* pSecond);
// The first date and time found next to a '-' or '_' anywhere in the text.
bool FindDateTimeInName(const char* szText, SYSTEMTIME* pTime);
// The time the path states, without the file system: a name in the grammar
// as ParseRecFileName reads it short of the last-write time; any other name
// by a date and time in its own base name, else anywhere in the path.
bool FindRecNameTime(const char* szPath, SYSTEMTIME* pTime);
// A name in the grammar as ParseRecFileName reads it; any other name by a
// date and time in its own base name, else anywhere in the path, else by the
// last-write time (UTC).
bool GetRecFileTime(const char* szPath, SYSTEMTIME* pTime);

// The current year bound: the local calendar year one day from now.
int CurrentYearBound();
