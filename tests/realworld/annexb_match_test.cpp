// The byte comparison of dzo_compare: identical streams, parameter sets that
// the per-packet filter repeats, and every other difference.
#include "dzo_compare/annexb_match.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Each value is narrowed to char, so values from 0x80 to 0xff keep their bit pattern in the string
// and the streams can hold any byte.
std::string Bytes(const std::vector<int>& values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// Start codes and NAL units of H.264 and H.265.
const std::string k4 = Bytes({0, 0, 0, 1});
const std::string k3 = Bytes({0, 0, 1});
const std::string kSps = Bytes({0x67, 0x42, 0x00, 0x1f, 0xe9});
// Differs from kSps only in its fourth byte, so a repeated set built from it equals no set that
// theirs holds.
const std::string kOtherSps = Bytes({0x67, 0x42, 0x00, 0x1e, 0xe9});
const std::string kPps = Bytes({0x68, 0xce, 0x38, 0x80});
const std::string kIdr = Bytes({0x65, 0x88, 0x84, 0x07});
const std::string kSlice = Bytes({0x41, 0x9a, 0x21, 0x6c});
const std::string kVps = Bytes({0x40, 0x01, 0x0c});
const std::string kHevcSps = Bytes({0x42, 0x01, 0x01});
const std::string kHevcPps = Bytes({0x44, 0x01, 0xc1});
const std::string kHevcIdr = Bytes({0x26, 0x01, 0xaf});
const std::string kHevcSlice = Bytes({0x02, 0x01, 0xd0});

// bSame is the expected answer of MatchAnnexB; nRepeats is the expected count of repeated
// parameter sets and is checked only when bSame is true.
struct MatchCase {
    const char* name;
    std::string ours;
    std::string theirs;
    std::string codec;
    bool bSame;
    size_t nRepeats;
};

// gtest prints a failing case by its name instead of dumping the raw byte strings.
void PrintTo(const MatchCase& c, std::ostream* out) { *out << c.name; }

class AnnexBMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(AnnexBMatchTest, Answers) {
    const MatchCase& c = GetParam();
    const AnnexBMatch match = MatchAnnexB(c.ours, c.theirs, c.codec);
    EXPECT_EQ(match.bSame, c.bSame);
    // Cases that expect a difference carry 0 in nRepeats, and that value is never compared.
    if (c.bSame) {
        EXPECT_EQ(match.nRepeatedParameterSets, c.nRepeats);
    }
}

// The shared opening: SPS and PPS after four-byte start codes, the IDR after a three-byte one,
// then a slice, so both start-code lengths occur in every case.
const std::string kFirst = k4 + kSps + k4 + kPps + k3 + kIdr + k4 + kSlice;

// In RepeatedBeforeLaterKey ours repeats SPS and PPS before its second IDR where theirs holds only
// the IDR, so the streams match with 2 repeats; HevcParameterSets repeats VPS, SPS and PPS, giving
// 3. The name generator turns each case name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnnexBMatchTest,
    ::testing::Values(
        MatchCase{"Identical", kFirst, kFirst, "h264", true, 0},
        MatchCase{"RepeatedBeforeLaterKey", kFirst + k4 + kSps + k4 + kPps + k3 + kIdr, kFirst + k4 + kIdr, "h264",
                  true, 2},
        MatchCase{"RepeatedSetNotInTheirs", kFirst + k4 + kOtherSps + k4 + kPps + k3 + kIdr, kFirst + k4 + kIdr, "h264",
                  false, 0},
        MatchCase{"SliceMissing", kFirst, k4 + kSps + k4 + kPps + k3 + kIdr + k4 + kSlice + k4 + kSlice, "h264", false,
                  0},
        MatchCase{"SliceExtra", kFirst + k4 + kSlice, kFirst, "h264", false, 0},
        MatchCase{"ByteChanged", kFirst + k4 + Bytes({0x41, 0x9a, 0x21, 0x6d}), kFirst + k4 + kSlice, "h264", false, 0},
        MatchCase{"StartCodeChangedWithoutRepeat", kFirst + k3 + kSlice, kFirst + k4 + kSlice, "h264", false, 0},
        MatchCase{"OtherCodecMustBeIdentical", kFirst + k4 + kSps + k4 + kPps + k3 + kIdr, kFirst + k4 + kIdr, "mpeg4",
                  false, 0},
        MatchCase{"HevcParameterSets",
                  k4 + kVps + k4 + kHevcSps + k4 + kHevcPps + k4 + kHevcIdr + k4 + kHevcSlice + k4 + kVps + k4 +
                      kHevcSps + k4 + kHevcPps + k3 + kHevcIdr,
                  k4 + kVps + k4 + kHevcSps + k4 + kHevcPps + k4 + kHevcIdr + k4 + kHevcSlice + k4 + kHevcIdr, "hevc",
                  true, 3},
        MatchCase{"HevcSliceIsNoParameterSet", k4 + kVps + k4 + kHevcSlice + k4 + kHevcIdr, k4 + kVps + k4 + kHevcIdr,
                  "hevc", false, 0}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

}  // namespace
