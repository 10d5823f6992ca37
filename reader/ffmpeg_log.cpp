#include "reader/ffmpeg_log.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

extern "C" {
#include <libavutil/log.h>
}

#include "log/logger.h"

namespace {

// How many scopes are open on this thread (exports may nest).
thread_local int t_nScopes = 0;
// FFmpeg's line-prefix state of this thread's messages (av_log_format_line2).
thread_local int t_nPrintPrefix = 1;

// One thread's FFmpeg line as it is put together: FFmpeg may give a line in
// several calls, and repeats the same line or pair of lines for every packet
// of a kind it does not know, so a repeat of either of the last two lines
// written is counted rather than written again.
struct PendingLine {
    char szText[1024] = "";
    size_t nLength = 0;
    char szLast[2][1024] = {"", ""};
    int nRepeats = 0;
};
thread_local PendingLine t_line;

void WriteLine(PendingLine* pLine) {
    while (pLine->nLength > 0 &&
           (pLine->szText[pLine->nLength - 1] == '\n' || pLine->szText[pLine->nLength - 1] == '\r'))
        pLine->szText[--pLine->nLength] = '\0';
    if (pLine->nLength == 0) return;
    pLine->nLength = 0;
    if (strcmp(pLine->szText, pLine->szLast[0]) == 0 || strcmp(pLine->szText, pLine->szLast[1]) == 0) {
        ++pLine->nRepeats;
        return;
    }
    CLogger* pLogger = CLogger::GetInstance();
    if (pLine->nRepeats > 0) pLogger->WriteLog(1, "FFmpeg: the lines above repeated %d times", pLine->nRepeats);
    pLogger->WriteLog(1, "FFmpeg: %s", pLine->szText);
    memcpy(pLine->szLast[0], pLine->szLast[1], sizeof pLine->szLast[0]);
    memcpy(pLine->szLast[1], pLine->szText, sizeof pLine->szLast[1]);
    pLine->nRepeats = 0;
}

void WriteToLibraryLog(void* pClass, int nLevel, const char* szFormat, va_list args) {
    PendingLine* pLine = &t_line;
    char* pEnd = pLine->szText + pLine->nLength;
    const size_t nRoom = sizeof pLine->szText - pLine->nLength;
    if (av_log_format_line2(pClass, nLevel, szFormat, args, pEnd, static_cast<int>(nRoom), &t_nPrintPrefix) < 0) return;
    pLine->nLength += strnlen(pEnd, nRoom);
    // A whole line, or a part that fills the buffer, is written out.
    const bool bWhole = pLine->nLength > 0 && pLine->szText[pLine->nLength - 1] == '\n';
    if (bWhole || pLine->nLength + 1 >= sizeof pLine->szText) WriteLine(pLine);
}

void RouteMessage(void* pClass, int nLevel, const char* szFormat, va_list args) {
    if (t_nScopes == 0) {
        av_log_default_callback(pClass, nLevel, szFormat, args);
        return;
    }
    const int nThreshold = av_log_get_level();
    if (nLevel > nThreshold) return;
    if (nThreshold >= AV_LOG_VERBOSE) {
        va_list copy;
        va_copy(copy, args);
        av_log_default_callback(pClass, nLevel, szFormat, copy);
        va_end(copy);
    }
    WriteToLibraryLog(pClass, nLevel, szFormat, args);
}

// FFmpeg's default callback as avutil holds it. A Windows DLL that takes the
// address of an imported function gets a stub of its own, which is gone once
// the DLL is unloaded; the import table's entry holds the function itself.
#ifdef _WIN32
extern "C" void (*__imp_av_log_default_callback)(void*, int, const char*, va_list);  // NOLINT
#endif
using LogCallback = void (*)(void*, int, const char*, va_list);
LogCallback DefaultCallback() {
#ifdef _WIN32
    return __imp_av_log_default_callback;
#else
    return &av_log_default_callback;
#endif
}

// Whether the library's callback has been installed. When the library is
// unloaded while FFmpeg stays loaded in the host (FreeLibrary, dlclose),
// FFmpeg's default callback is put back, so that FFmpeg never calls into code
// that is gone.
std::atomic<bool> g_bInstalled{false};
struct CallbackRestorer {
    CallbackRestorer() = default;
    CallbackRestorer(const CallbackRestorer&) = delete;
    CallbackRestorer& operator=(const CallbackRestorer&) = delete;
    ~CallbackRestorer() {
        if (g_bInstalled.load()) av_log_set_callback(DefaultCallback());
    }
};
const CallbackRestorer g_restorer;

}  // namespace

CFfmpegLogScope::CFfmpegLogScope() noexcept {
    static const bool bInstalled = (av_log_set_callback(&RouteMessage), g_bInstalled.store(true), true);
    (void)bInstalled;
    ++t_nScopes;
}

CFfmpegLogScope::~CFfmpegLogScope() { --t_nScopes; }
