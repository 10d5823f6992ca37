#include "log/logger.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "log/log_config.h"
#include "log/log_pruning.h"
#include "support/app_paths.h"
#include "support/bounded_format.h"
#include "support/directory_tree.h"

namespace {

// A file larger than this is closed and the next line starts a new one.
constexpr uint64_t kRolloverSize = 1048576;

}  // namespace

CLogger* CLogger::GetInstance() {
    // Never deleted: lines may still be written while static objects go away.
    static CLogger* s_pLogger = new CLogger();
    return s_pLogger;
}

CLogger::CLogger()
    : m_szConfigPath{},
      m_nSizeLimit(kDefaultLogConfig.nSizeLimitMiB),
      m_nLevel(kDefaultLogConfig.nLevel),
      m_szLogFolder{},
      m_szLogFilePath{},
      m_stFirstStamp(platform::LocalTimeNow()),
      m_stSecondStamp(m_stFirstStamp),
      m_szModuleName{},
      m_szLine{},
      m_szMessage{} {
    // Without the host's directory there is no place for the log, and
    // m_szLogFolder stays empty.
    FormatLogFolderPath(m_szLogFolder, GetAppDirectory(), GetAppBaseName());
    std::strcpy(m_szModuleName, "unknow");
    LoadConfig();
}

void CLogger::LoadConfig() {
    const char* szAppDirectory = GetAppDirectory();
    if (szAppDirectory[0] == '\0' || !FormatPath(m_szConfigPath, "%sLOG.INI", szAppDirectory)) {
        m_szConfigPath[0] = '\0';
        return;
    }
    const LogConfig config = ReadLogConfig(m_szConfigPath);
    m_nLevel = config.nLevel;
    m_nSizeLimit = config.nSizeLimitMiB;
}

void CLogger::SetModuleName(const char* szModuleName) {
    if (szModuleName == nullptr) return;
    char szName[kLogPathSize];
    if (!FormatPath(szName, "%s", szModuleName)) return;
    // The lock costs nothing here and keeps a name change away from a file
    // being named on another thread.
    std::lock_guard<std::mutex> guard(m_lock);
    std::memcpy(m_szModuleName, szName, sizeof(szName));
}

void CLogger::WriteLog(int nLevel, const char* szFormat, ...) {
    // The threshold never changes after construction, so this test needs no lock.
    if (nLevel < m_nLevel) return;
    if (szFormat == nullptr) return;
    std::lock_guard<std::mutex> guard(m_lock);
    va_list args;
    va_start(args, szFormat);
    if (std::vsnprintf(m_szMessage, sizeof(m_szMessage), szFormat, args) < 0) m_szMessage[0] = '\0';
    va_end(args);
    WriteLine(m_szMessage);
}

void CLogger::WriteLine(const char* szMessage) {
    if (!m_file.IsOpen() && OpenLogFile() == 0) return;
    // The size the file system reports, so that lines of other processes
    // writing to the same file count too.
    if (m_file.Size() > kRolloverSize) {
        m_file.Close();
        if (OpenLogFile() == 0) return;
    }
    char szStamp[kLogStampSize];
    FormatLineStamp(szStamp, platform::LocalTimeNow());
    const int nThreadId = static_cast<int>(platform::CurrentThreadId());
    const size_t nLength = FormatLogLine(m_szLine, szStamp, nThreadId, szMessage);
    m_file.Append(m_szLine, nLength);
}

int CLogger::OpenLogFile() {
    if (m_file.IsOpen()) return 1;
    if (m_szLogFolder[0] == '\0') return 0;
    DeleteOldLogFiles(m_szLogFolder, m_nSizeLimit);
    m_stFirstStamp = platform::LocalTimeNow();
    if (!MakeLogFileName()) return 0;
    CreateDirectoryTree(m_szLogFolder);
    return m_file.Open(m_szLogFilePath) ? 1 : 0;
}

bool CLogger::MakeLogFileName() {
    m_stSecondStamp = platform::LocalTimeNow();
    return FormatLogFilePath(m_szLogFilePath, m_szLogFolder, m_szModuleName, m_stFirstStamp, m_stSecondStamp);
}
