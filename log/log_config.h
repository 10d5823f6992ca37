// The settings of "LOG.INI", read once by the log writer.
#pragma once

struct LogConfig {
    int nLevel;         // lowest level written
    int nSizeLimitMiB;  // the log folder is pruned below this
};

// What a missing file, section or key gives.
constexpr LogConfig kDefaultLogConfig{2, 5};

// Section "LOG" of the file at szIniPath (UTF-8; nullptr or empty: no file), each
// value read as Windows reads a profile integer: "LEVEL", default 2, any
// value; "SIZE" in MiB, default 5, and 5 for a value outside 6 to 1024.
LogConfig ReadLogConfig(const char* szIniPath);
