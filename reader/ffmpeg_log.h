// FFmpeg's own messages, raised while the library works for its host, go to
// the library's log rather than to the host's standard error.
#pragma once

// Marks the calling thread as working inside the library for the lifetime of
// the object. The first one made in the process installs the library's
// FFmpeg log callback: a message raised on a marked thread, at or below
// FFmpeg's log level (av_log_get_level), becomes a level-1 line of the
// library's log ("FFmpeg: ..."), and is also printed by FFmpeg's default
// callback when FFmpeg's level is AV_LOG_VERBOSE or more; a message raised
// on any other thread, such as the host's own use of the same FFmpeg, goes to
// FFmpeg's default callback as before.
class CFfmpegLogScope {
public:
    CFfmpegLogScope() noexcept;
    ~CFfmpegLogScope();
    CFfmpegLogScope(const CFfmpegLogScope&) = delete;
    CFfmpegLogScope& operator=(const CFfmpegLogScope&) = delete;
};
