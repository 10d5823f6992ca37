// The process-wide diagnostic log writer. Lines go to
// "<host dir>Log/<host base name>/<module>----<stamp>----<stamp>.log",
// configured by "LOG.INI" beside the host program.
#pragma once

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
};
