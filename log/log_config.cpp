#include "log/log_config.h"

#include "platform/platform.h"

namespace {

constexpr int kDefaultLevel = 2;
constexpr int kDefaultSizeLimit = 5;
constexpr int kMaxSizeLimit = 1024;

}  // namespace

LogConfig ReadLogConfig(const char* szIniPath) {
    LogConfig config{kDefaultLevel, kDefaultSizeLimit};
    if (szIniPath == nullptr || szIniPath[0] == '\0') return config;
    config.nLevel = platform::ReadIniInt(szIniPath, "LOG", "LEVEL", kDefaultLevel);
    config.nSizeLimitMiB = platform::ReadIniInt(szIniPath, "LOG", "SIZE", kDefaultSizeLimit);
    if (config.nSizeLimitMiB <= kDefaultSizeLimit || config.nSizeLimitMiB > kMaxSizeLimit) {
        config.nSizeLimitMiB = kDefaultSizeLimit;
    }
    return config;
}
