// Text of the log: the file names and the lines, formatted into fixed
// buffers that are never overrun.
#pragma once

#include <cstddef>

#include "duruzuruz_ova.h"

constexpr size_t kLogPathSize = 260;
constexpr size_t kLogLineSize = 10240;
constexpr size_t kLogStampSize = 32;

// "<host folder>Log<separator><host name><separator>", joined with the
// separator that the host folder's path takes (support/path_join.h): '\' on
// Windows, also after a "\\?\" prefix; '/' on POSIX. False, with an empty
// path, when the host folder is empty (a relative log folder would land in
// whatever the working folder is) or the path does not fit.
bool FormatLogFolderPath(char (&szPath)[kLogPathSize], const char* szAppDirectory, const char* szHostName);

// "<folder><module>----<first>----<second>.log", each stamp as
// "2024-03-05 14-07-09" (year padded with spaces, '-' in place of ':').
// False, with an empty path, when the name does not fit.
bool FormatLogFilePath(char (&szPath)[kLogPathSize], const char* szFolder, const char* szModule,
                       const SYSTEMTIME& stFirst, const SYSTEMTIME& stSecond);

// "2024-03-05 14:07:09 0042": the milliseconds take four digits.
void FormatLineStamp(char (&szStamp)[kLogStampSize], const SYSTEMTIME& stTime);

// "<stamp> [<thread id, at least 5 wide>] <message>\r\n", the message's
// control characters (bytes below 0x20 and 0x7F) written as \n, \r, \t or
// \xNN. A line too long for the buffer is cut but still ends in CR LF, so the
// file keeps one line per message. Answers the line's length.
size_t FormatLogLine(char (&szLine)[kLogLineSize], const char* szStamp, int nThreadId, const char* szMessage);
