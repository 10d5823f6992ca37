// --json output of every command parses as JSON (read back by Python's json
// module) and carries the records the library reported.
#include <gtest/gtest.h>

#include "common/temp_dir.h"
#include "zazavo_runner.h"

namespace {

// Parses text as JSON with Python and answers what the expression of the
// parsed value `d` prints.
RunResult Python(const std::string& json, const std::string& expression) {
    return RunProgram({"python3", "-c", "import json,sys; d=json.load(sys.stdin); print(" + expression + ")"}, json);
}

struct JsonCase {
    const char* name;
    std::vector<std::string> arguments;  // after the sample disk's path is prefixed to the first
    std::string expression;
    std::string expected;
};

// Names the case in test output and in CTest.
void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.name; }

const JsonCase kCases[] = {
    {"days", {"days", ""}, "[x['day'] for x in d['days']], d['result']", "[17, 18] 0"},
    {"files",
     {"files", "2024-05-18/"},
     "[f['channel'] for f in d['groups'][0]['files']], d['groups'][0]['start']",
     "[1, 2, 3, 4] 2024-05-18 14:10:00"},
    {"events",
     {"events", "PerAlarm/"},
     "[(e['time'], e['alarm_mask']) for e in d['events']]",
     "[('2024-05-17 08:36:12', 4), ('2024-05-18 14:15:30', 16)]"},
    {"match", {"match", "2024-05-17/02_2_0_0_2024051708300000.flv"}, "len(d['groups']), d['result']", "1 0"},
    {"check", {"check", "2024-05-17/"}, "[c['result'] for c in d['checks']]", "[1, 1, 0]"},
    {"info",
     {"info", "2024-05-17/02_1_0_0_2024051708300000.flv"},
     "d['video']['codec'], d['wave_format']['samples_per_sec'], d['file_info']['start_time_us']",
     "h264 8000 1715934600000000"},
    {"play",
     {"play", "2024-05-17/02_1_0_0_2024051708300000.flv", "--frames", "5"},
     "d['frames'], d['frames_by_type']['video_key'], d['video_output']",
     "5 1 None"},
};

class JsonOutput : public testing::TestWithParam<JsonCase> {};

TEST_P(JsonOutput, ParsesAndCarriesTheRecords) {
    std::vector<std::string> arguments = GetParam().arguments;
    arguments[1] = SampleDisk() + arguments[1];
    arguments.push_back("--json");
    const RunResult run = RunZazavo(arguments);
    ASSERT_EQ(0, run.status) << run.err;
    const RunResult parsed = Python(run.out, GetParam().expression);
    ASSERT_EQ(0, parsed.status) << parsed.err << "\n" << run.out;
    EXPECT_EQ(GetParam().expected + "\n", parsed.out);
}

INSTANTIATE_TEST_SUITE_P(SampleDisk, JsonOutput, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<JsonCase>& info) { return std::string(info.param.name); });

}  // namespace
