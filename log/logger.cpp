#include "log/logger.h"

// Placeholder until the writer lands: lines are accepted and dropped.
CLogger::CLogger() = default;

CLogger* CLogger::GetInstance() {
    static CLogger* s_pLogger = new CLogger();
    return s_pLogger;
}

void CLogger::SetModuleName(const char*) {}

void CLogger::WriteLog(int, const char*, ...) {}
