#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <new>
#include <vector>

#include "platform/platform.h"

namespace platform {

// readlink does not say how long the target is, so the buffer grows until
// the answer fits with room to spare; Linux paths are at most 4096 bytes.
std::string ExecutablePath() {
    try {
        for (size_t capacity = 256; capacity <= 65536; capacity *= 2) {
            std::vector<char> buffer(capacity);
            const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
            if (length < 0) return std::string();
            if (static_cast<size_t>(length) < buffer.size())
                return std::string(buffer.data(), static_cast<size_t>(length));
        }
    } catch (const std::bad_alloc&) {
    }
    return std::string();
}

uint64_t TickCountMs() {
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

uint32_t CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

}  // namespace platform
