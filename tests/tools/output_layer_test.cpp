// The output layer on its own: the JSON writer's escaping and the time
// formats, for awkward input. What it writes is read back by Python's json
// module, a parser that owes nothing to ours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>

#include "zazavo/output.h"
#include "zazavo_runner.h"

namespace {

RunResult Python(const std::string& json, const std::string& expression) {
    return RunProgram({"python3", "-c", "import json,sys; d=json.load(sys.stdin); print(" + expression + ")"}, json);
}

// Every string the writer produces must survive a strict JSON parser and
// come back byte for byte (invalid UTF-8 as Latin-1 characters).
TEST(JsonWriter, EscapesWhatJsonCannotHoldAsIs) {
    const std::string awkward = std::string("q\"b\\s/\n\r\t\b\f\x01\x1f\x7f") + "\xc3\xa9" + "\xe2\x82\xac" +
                                "\xf0\x9f\x8e\xa5" + "\xff" + "\xc3" + "\xed\xa0\x80" + std::string(1, '\0') + "end";
    std::ostringstream text;
    JsonWriter json(text);
    json.BeginObject();
    json.Member("s", awkward);
    json.Member("n", -5);
    json.Member("big", uint64_t{UINT64_MAX});
    json.Member("nan", std::nan(""));
    json.Key("empty");
    json.BeginArray();
    json.EndArray();
    json.EndObject();
    const RunResult parsed = Python(text.str(), "d['s'].encode('utf-8').hex(), d['n'], d['big'], d['nan'], d['empty']");
    ASSERT_EQ(0, parsed.status) << parsed.err << "\n" << text.str();
    // ff, lone c3 and the surrogate's bytes come back as U+00FF, U+00C3, U+00ED U+00A0 U+0080.
    EXPECT_EQ(
        "7122625c732f0a0d09080c011f7fc3a9e282acf09f8ea5c3bfc383c3adc2a0c280"
        "00656e64 -5 18446744073709551615 None []\n",
        parsed.out);
}

struct FrameTimeCase {
    uint64_t microseconds;
    const char* text;
};

TEST(FrameTime, IsUtcCalendarTimeWithMilliseconds) {
    const FrameTimeCase cases[] = {
        {0, "1970-01-01 00:00:00.000"},
        {1715934600000000, "2024-05-17 08:30:00.000"},
        {1715934603960999, "2024-05-17 08:30:03.960"},
        {951782400000000, "2000-02-29 00:00:00.000"},
        {4102444799999000, "2099-12-31 23:59:59.999"},
        {UINT64_MAX, "586524-01-19 08:01:49.551"},
    };
    for (const FrameTimeCase& c : cases) EXPECT_EQ(c.text, FormatFrameTime(c.microseconds)) << c.microseconds;
}

TEST(FrameTime, ParsesCalendarTimesAndRefusesOthers) {
    for (const FrameTimeCase& c : {FrameTimeCase{1715934600000000, "2024-05-17 08:30:00"},
                                   FrameTimeCase{1715934603960000, "2024-05-17T08:30:03.960"},
                                   FrameTimeCase{951782400000000, "2000-02-29 00:00:00"}}) {
        uint64_t parsed = 0;
        EXPECT_TRUE(ParseCalendarTime(c.text, &parsed)) << c.text;
        EXPECT_EQ(c.microseconds, parsed) << c.text;
    }
    for (const char* bad :
         {"", "2", "2024-05-17", "2024-05-17 24:00:00", "2024-13-01 00:00:00", "2024-05-17 08:30:00.9",
          "2024-05-17 08:30:00x", "1969-12-31 23:59:59", "2024-05-17_08:30:00"}) {
        uint64_t parsed = 7;
        EXPECT_FALSE(ParseCalendarTime(bad, &parsed)) << bad;
        EXPECT_EQ(7u, parsed) << bad;
    }
}

TEST(SystemTime, PrintsUnknownForYearZero) {
    SYSTEMTIME time{};
    EXPECT_EQ("unknown", FormatSystemTime(time));
    time = SYSTEMTIME{2024, 5, 5, 17, 8, 30, 0, 999};
    EXPECT_EQ("2024-05-17 08:30:00", FormatSystemTime(time));
}

}  // namespace
