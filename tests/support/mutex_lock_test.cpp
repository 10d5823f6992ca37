/*
 * Checks that CAutoLock accepts a null lock, and that CMutexLock can be taken twice by one thread
 * while it keeps four threads apart.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/mutex_lock.h"

namespace {

TEST(CAutoLock, NullLockIsIgnored) { CAutoLock guard(nullptr); }

TEST(CMutexLock, IsRecursiveAndExcludesOtherThreads) {
    CMutexLock lock;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                CAutoLock outer(&lock);
                // A lock that one thread could not take twice would block this thread here.
                CAutoLock inner(&lock);
                ++counter;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Four threads of 10000 steps each; any lost increment leaves the count below 40000.
    EXPECT_EQ(40000, counter);
}

}  // namespace
