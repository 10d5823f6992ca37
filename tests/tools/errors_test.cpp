// What goes wrong is said on standard error, with what to do, and ends with
// a non-zero status; nothing is printed as though it had worked.
#include <gtest/gtest.h>

#include "common/temp_dir.h"
#include "zazavo_runner.h"

namespace {

// One failing run: its arguments, extra environment entries, the exit status it must end with, and
// the text that must appear on standard error.
struct ErrorCase {
    const char* name;
    std::vector<std::string> arguments;  // "{disk}" and "{tmp}" are replaced
    std::vector<std::string> environment;
    int status;
    // Each part is looked for with find, so it may be any piece of a line, and its markers are
    // replaced as the arguments' are.
    std::vector<std::string> messageParts;  // each must appear on standard error
};

// Names the case in test output and in CTest.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// Only the last five cases, which put the command line together wrongly, expect status 2. Every
// other case, bad option values included, expects 1.
const ErrorCase kCases[] = {
    {"libraryOptionNamesAMissingFile",
     {"--library", "{tmp}none.so", "days", "{disk}"},
     {},
     1,
     {"cannot load the library {tmp}none.so", "--library PATH", "scripts/build.sh"}},
    {"environmentNamesAMissingLibrary",
     {"days", "{disk}"},
     {"ZAZAVO_LIBRARY={tmp}none.so"},
     1,
     {"cannot load the library {tmp}none.so"}},
    {"libraryLacksExports",
     {"--library", ZAZAVO_INCOMPLETE_LIBRARY, "info", "x.flv"},
     {},
     1,
     {"lacks the exports ZAZAVO_FEOpenFile, ", "ZAZAVO_CheckFile:", "--library"}},
    {"missingRecording", {"info", "{tmp}missing.flv"}, {}, 1, {"no such file: {tmp}missing.flv", "zazavo files"}},
    {"playMissingRecording", {"play", "{tmp}missing.flv"}, {}, 1, {"no such file"}},
    {"keysOfAFolder", {"keys", "{disk}"}, {}, 1, {"not a file"}},
    {"matchMissingRecording", {"match", "{tmp}missing.flv"}, {}, 1, {"no such file"}},
    {"notARecording", {"info", "{tmp}text.flv"}, {}, 1, {"cannot open {tmp}text.flv as a recording", "zazavo check"}},
    {"missingFolder", {"files", "{tmp}nowhere"}, {}, 1, {"no such folder: {tmp}nowhere/"}},
    {"daysOfAFile", {"days", "{tmp}text.flv"}, {}, 1, {"not a folder"}},
    {"badFrameCount",
     {"play", "{disk}2024-05-17/02_1_0_0_2024051708300000.flv", "--frames", "ten"},
     {},
     1,
     {"--frames takes a whole number"}},
    {"videoOutputInAMissingFolder",
     {"play", "{disk}2024-05-17/02_1_0_0_2024051708300000.flv", "--video", "{tmp}nowhere/v.h264"},
     {},
     1,
     {"cannot write {tmp}nowhere/v.h264"}},
    {"audioOutputInAMissingFolder",
     {"play", "{disk}2024-05-17/02_1_0_0_2024051708300000.flv", "--audio", "{tmp}nowhere/a.wav"},
     {},
     1,
     {"cannot write {tmp}nowhere/a.wav"}},
    {"badStartTime",
     {"play", "{disk}2024-05-17/02_1_0_0_2024051708300000.flv", "--from", "noon"},
     {},
     1,
     {"--from takes"}},
    {"startTimeAfterTheRecording",
     {"play", "{disk}2024-05-17/02_1_0_0_2024051708300000.flv", "--from", "2024-05-17 09:00:00"},
     {},
     1,
     {"cannot seek to 2024-05-17 09:00:00.000", "give a time within it"}},
    {"sampleOverAFile", {"sample", "{tmp}text.flv"}, {}, 1, {"is not a folder"}},
    {"unknownCommand", {"replay", "x"}, {}, 2, {"unknown command 'replay'", "usage:"}},
    {"unknownOption", {"days", "{disk}", "--fast"}, {}, 2, {"unknown option --fast"}},
    {"optionOfAnotherCommand", {"days", "{disk}", "--video", "v.h264"}, {}, 2, {"days takes no option --video"}},
    {"missingOperand", {"info"}, {}, 2, {"info takes 1 argument, not 0"}},
    {"optionWithoutValue", {"play", "x.flv", "--frames"}, {}, 2, {"--frames needs a value"}},
};

// Replaces every occurrence of "{disk}" and then of "{tmp}". For example "{tmp}none.so" with a
// temporary folder "/t/" becomes "/t/none.so", so the folder path must end with its separator.
std::string Replace(std::string text, const std::string& tmp) {
    for (const auto& [marker, value] : {std::pair<std::string, std::string>{"{disk}", SampleDisk()}, {"{tmp}", tmp}}) {
        for (size_t at; (at = text.find(marker)) != std::string::npos;) text.replace(at, marker.size(), value);
    }
    return text;
}

class Errors : public testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, SayWhatToDoAndFail) {
    TempDir tmp;
    // This file gives notARecording, daysOfAFile and sampleOverAFile something that exists but is
    // not a recording or a folder.
    tmp.WriteFile("text.flv", "not a recording\n");
    std::vector<std::string> arguments, environment;
    for (const std::string& argument : GetParam().arguments) arguments.push_back(Replace(argument, tmp.path()));
    for (const std::string& entry : GetParam().environment) environment.push_back(Replace(entry, tmp.path()));
    // The environment entries are NAME=value strings, given to the program on top of its usual
    // environment.
    const RunResult result = RunZazavo(arguments, environment);
    EXPECT_EQ(GetParam().status, result.status) << result.err;
    // rfind with a start of 0 answers 0 only when standard error begins with "zazavo: ".
    EXPECT_EQ(0u, result.err.rfind("zazavo: ", 0)) << result.err;
    for (const std::string& part : GetParam().messageParts) {
        // Each expected part gets the same marker replacement, so the paths it names match the
        // ones on the command line.
        EXPECT_NE(std::string::npos, result.err.find(Replace(part, tmp.path()))) << part << "\n" << result.err;
    }
    // A failure must print nothing on standard output.
    EXPECT_EQ("", result.out);
}

// Each case is named after its name field, which Google Test needs to be made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Zazavo, Errors, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(Help, ListsEveryCommandAndSucceeds) {
    const RunResult help = RunZazavo({"--help"});
    EXPECT_EQ(0, help.status);
    // Each command must start a line indented by two spaces and be followed by a space, so a
    // command that is only mentioned inside other text does not count.
    for (const char* command : {"days", "files", "events", "match", "check", "info", "play", "keys", "sample"}) {
        EXPECT_NE(std::string::npos, help.out.find(std::string("\n  ") + command + " ")) << command;
    }
}

}  // namespace
