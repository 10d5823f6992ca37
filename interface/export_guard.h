// The one guard that every export runs its body in: nothing but an answer
// crosses the C boundary. An exception (an allocation that fails inside a
// search or the table of readers) becomes the export's failure answer and a
// log line, never an unwinding into a C host.
#pragma once

#include <exception>
#include <memory>
#include <utility>

#include "interface/reader_handle.h"
#include "log/logger.h"
#include "reader/ffmpeg_log.h"
#include "reader/rec_file.h"
#include "reader/rec_file_cache.h"
#include "support/mutex_lock.h"

namespace export_guard_detail {

inline void LogFailure(const char* szExport, const char* szWhat) noexcept {
    try {
        CLogger::GetInstance()->WriteLog(2, "%s, failed: %s", szExport, szWhat);
    } catch (...) {  // NOLINT(bugprone-empty-catch): a log line is all that is lost
    }
}

}  // namespace export_guard_detail

template <typename Answer, typename Body>
Answer GuardExport(const char* szExport, Answer nFailure, Body&& body) noexcept {
    const CFfmpegLogScope ffmpegLog;  // FFmpeg's messages go to the library's log
    try {
        return std::forward<Body>(body)();
    } catch (const std::exception& error) {
        export_guard_detail::LogFailure(szExport, error.what());
    } catch (...) {
        export_guard_detail::LogFailure(szExport, "unknown exception");
    }
    return nFailure;
}

// A reader export: the guard, the reader looked up by its handle (a handle
// never handed out or closed by its last holder gets the failure answer), and
// the reader's own lock around the body, so that hosts sharing one reader (one
// file opened twice) never run two operations on its demuxer at once. The
// reader is held until the body is done, whatever another thread closes.
template <typename Answer, typename Body>
Answer GuardReaderExport(const char* szExport, ZAZAVO_HANDLE hFile, Answer nFailure, Body&& body) noexcept {
    if (hFile == nullptr) return nFailure;
    return GuardExport(szExport, nFailure, [&]() -> Answer {
        const std::shared_ptr<CRecFile> pReader = CRecFileCache::Instance().FindReader(HandleNumber(hFile));
        if (pReader == nullptr) return nFailure;
        CAutoLock lock(&pReader->m_lock);
        return std::forward<Body>(body)(pReader.get());
    });
}
