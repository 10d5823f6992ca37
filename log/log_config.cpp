/*
 * Reads the LEVEL and SIZE integers of section LOG from an INI file, starting from the defaults,
 * so a null or empty path returns them unchanged.
 */
#include "log/log_config.h"

#include "platform/platform.h"

namespace {

constexpr int kDefaultLevel = kDefaultLogConfig.nLevel;
constexpr int kDefaultSizeLimit = kDefaultLogConfig.nSizeLimitMiB;
constexpr int kMaxSizeLimit = 1024;

}  // namespace

LogConfig ReadLogConfig(const char* szIniPath) {
    LogConfig config = kDefaultLogConfig;
    if (szIniPath == nullptr || szIniPath[0] == '\0') return config;
    config.nLevel = platform::ReadIniInt(szIniPath, "LOG", "LEVEL", kDefaultLevel);
    config.nSizeLimitMiB = platform::ReadIniInt(szIniPath, "LOG", "SIZE", kDefaultSizeLimit);
    // SIZE=3 and SIZE=2000 both fall back to 5, and SIZE=6 through 1024 is kept as read.
    if (config.nSizeLimitMiB <= kDefaultSizeLimit || config.nSizeLimitMiB > kMaxSizeLimit) {
        config.nSizeLimitMiB = kDefaultSizeLimit;
    }
    return config;
}
