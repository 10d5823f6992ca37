/*
 * Checks the process-level platform calls: the running program's absolute path, a millisecond tick
 * counter, and the kernel id of the calling thread.
 */
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace {

TEST(ExecutablePath, IsThisTestProgram) {
    const std::string path = platform::ExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ('/', path.front());
    const std::string suffix = "/platform_tests";
    ASSERT_GE(path.size(), suffix.size());
    EXPECT_EQ(suffix, path.substr(path.size() - suffix.size()));
}

TEST(TickCountMs, CountsMillisecondsForward) {
    const uint64_t start = platform::TickCountMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const uint64_t end = platform::TickCountMs();
    EXPECT_GE(end - start, 30u);
    // The upper bound catches a counter in the wrong unit; microseconds, for example, would report
    // 30000 or more.
    EXPECT_LT(end - start, 10000u);
}

TEST(CurrentThreadId, IsTheKernelIdOfTheThread) {
    const uint32_t main = platform::CurrentThreadId();
    EXPECT_EQ(static_cast<uint32_t>(getpid()), main);  // the main thread's id is the process id
    uint32_t other = 0;
    // The lambda writes into other by reference, and join makes that write visible before the
    // checks.
    std::thread([&] { other = platform::CurrentThreadId(); }).join();
    EXPECT_NE(0u, other);
    EXPECT_NE(main, other);
}

}  // namespace
