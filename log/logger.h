// The process-wide diagnostic log writer. Lines go to
// "<host dir>Log/<host base name>/<module>----<stamp>----<stamp>.log"
// (joined with '\' on Windows, see FormatLogFolderPath), configured by
// "LOG.INI" beside the host program. The host's folder and everything in it
// are the library's own files, named in UTF-8 (see platform.h).
#pragma once

#include <mutex>

#include "duruzuruz_ova.h"
#include "log/log_format.h"
#include "platform/platform.h"

class CLogger {
public:
    // Created on first use and never destroyed.
    static CLogger* GetInstance();

    // Names the log files opened from now on; "unknow" until set.
    void SetModuleName(const char* szModuleName);

    // Writes one line when level is at least "LEVEL" (default 2): level 1 is
    // detail, level 2 failures. Never fails and never throws.
    void WriteLog(int nLevel, const char* szFormat, ...) __attribute__((format(printf, 3, 4)));

private:
    CLogger();
    ~CLogger() = delete;
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

    void LoadConfig();
    // 1 when a file is open, 0 when none could be opened.
    int OpenLogFile();
    // False when the path would not fit its field: nothing is opened then.
    bool MakeLogFileName();
    void WriteLine(const char* szMessage);

    char m_szConfigPath[kLogPathSize];
    int m_nSizeLimit;                  // MiB
    int m_nLevel;                      // lowest level written
    char m_szLogFolder[kLogPathSize];  // ends in a separator; empty when logging is impossible
    char m_szLogFilePath[kLogPathSize];
    SYSTEMTIME m_stFirstStamp;
    SYSTEMTIME m_stSecondStamp;
    platform::AppendFile m_file;
    std::mutex m_lock;
    char m_szModuleName[kLogPathSize];
    char m_szLine[kLogLineSize];
    char m_szMessage[kLogLineSize];
};
