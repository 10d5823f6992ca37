/*
 * Feeds ZAZAVO_CheckWaterMark byte buffers and checks its answer: 0 for a recognised trailer, 1
 * otherwise. The cases show the rule: the last four bytes are read little-endian, and their low
 * three bytes must equal 0x706B77 plus the count of bytes in front of the trailer; the fourth byte
 * is never compared.
 */
#include <gtest/gtest.h>

#include <vector>

#include "duruzuruz_ova.h"

namespace {

// A named buffer and its expected answer; the name becomes the test case's name.
struct WatermarkCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int expected;
};

class WatermarkTest : public ::testing::TestWithParam<WatermarkCase> {};

TEST_P(WatermarkTest, RecognisesTrailer) {
    const WatermarkCase& c = GetParam();
    EXPECT_EQ(c.expected, ZAZAVO_CheckWaterMark(c.bytes.data(), static_cast<int>(c.bytes.size())));
}

// 0x00706B77 + 6 = 0x00706B7D for 6 bytes in front of the trailer.
INSTANTIATE_TEST_SUITE_P(
    Trailers, WatermarkTest,
    ::testing::Values(WatermarkCase{"TenBytes", {0, 1, 2, 3, 4, 5, 0x7D, 0x6B, 0x70, 0x00}, 0},
                      WatermarkCase{"FourBytes", {0x77, 0x6B, 0x70, 0x00}, 0},
                      WatermarkCase{"LastByteIgnored", {0, 1, 2, 3, 4, 5, 0x7D, 0x6B, 0x70, 0xEE}, 0},
                      WatermarkCase{"FirstByteChanged", {0, 1, 2, 3, 4, 5, 0x7E, 0x6B, 0x70, 0x00}, 1},
                      WatermarkCase{"SecondByteChanged", {0, 1, 2, 3, 4, 5, 0x7D, 0x6C, 0x70, 0x00}, 1},
                      WatermarkCase{"ThirdByteChanged", {0, 1, 2, 3, 4, 5, 0x7D, 0x6B, 0x71, 0x00}, 1},
                      WatermarkCase{"LengthNotCounted", {0, 1, 2, 3, 4, 5, 0x77, 0x6B, 0x70, 0x00}, 1},
                      // The length carries into the second byte: 0x6B77 + 0x100 = 0x6C77.
                      WatermarkCase{"CarryIntoSecondByte",
                                    [] {
                                        // 256 filler bytes put the trailer at index 256, the count
                                        // that is added to 0x706B77.
                                        std::vector<uint8_t> b(256 + 4, 0xAB);
                                        b[256] = 0x77;
                                        b[257] = 0x6C;
                                        b[258] = 0x70;
                                        b[259] = 0x00;
                                        return b;
                                    }(),
                                    0}),
    [](const auto& info) { return std::string(info.param.name); });

// A null buffer, or a length under four (3, 0 or negative), answers 1.
TEST(WatermarkBadInput, NullOrShortBufferAnswersOne) {
    const uint8_t bytes[3] = {0x77, 0x6B, 0x70};
    EXPECT_EQ(1, ZAZAVO_CheckWaterMark(nullptr, 10));
    EXPECT_EQ(1, ZAZAVO_CheckWaterMark(bytes, 3));
    EXPECT_EQ(1, ZAZAVO_CheckWaterMark(bytes, 0));
    EXPECT_EQ(1, ZAZAVO_CheckWaterMark(bytes, -5));
}

}  // namespace
