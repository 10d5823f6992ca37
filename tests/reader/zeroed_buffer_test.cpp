// The frame buffer's memory: zeros from the start, its bytes kept when it
// grows, and handed on (never freed twice) when it moves.
#include "reader/input/zeroed_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

TEST(ZeroedBuffer, StartsZeroedAndGrowsKeepingItsBytes) {
    CZeroedBuffer buffer(1 << 20);
    ASSERT_NE(nullptr, buffer.data());
    EXPECT_TRUE(std::all_of(buffer.data(), buffer.data() + buffer.size(), [](uint8_t b) { return b == 0; }));
    std::fill(buffer.data(), buffer.data() + buffer.size(), 0xAB);
    ASSERT_TRUE(buffer.Grow((1 << 20) + 12345));
    ASSERT_EQ(size_t{(1 << 20) + 12345}, buffer.size());
    EXPECT_TRUE(std::all_of(buffer.data(), buffer.data() + (1 << 20), [](uint8_t b) { return b == 0xAB; }));
    EXPECT_TRUE(
        std::all_of(buffer.data() + (1 << 20), buffer.data() + buffer.size(), [](uint8_t b) { return b == 0; }));
    // Asking for less keeps everything.
    EXPECT_TRUE(buffer.Grow(10));
    EXPECT_EQ(size_t{(1 << 20) + 12345}, buffer.size());
}

TEST(ZeroedBuffer, MovesHandTheMemoryOn) {
    CZeroedBuffer first(4096);
    first.data()[0] = 7;
    CZeroedBuffer second(std::move(first));
    EXPECT_EQ(nullptr, first.data());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_EQ(0u, first.size());
    EXPECT_EQ(7, second.data()[0]);
    CZeroedBuffer third;
    third = std::move(second);
    EXPECT_EQ(7, third.data()[0]);
    EXPECT_TRUE(first.Grow(100));  // a moved-from buffer can be used again
    EXPECT_EQ(0, first.data()[99]);
}
