// The searches and checks on the sample disk, compared line by line with
// what the recorder names fix.
#include <gtest/gtest.h>

#include "zazavo_runner.h"

namespace {

// One golden case: its name labels the test, its arguments may hold the {disk} or {bare} markers,
// and expected is the whole standard output.
struct GoldenCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string expected;
};

// Names the case in test output and in CTest.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

// "{disk}" stands for the sample disk's root with its trailing separator,
// "{bare}" for the same folder without it.
std::string Expand(const std::string& argument) {
    // Drops the last character, the trailing separator, and only when the argument is exactly
    // {bare}.
    if (argument == "{bare}") return SampleDisk().substr(0, SampleDisk().size() - 1);
    const std::string marker = "{disk}";
    // Only the first {disk} is replaced and the text around it is kept, so {disk}2024-05-17
    // becomes the day folder under the sample disk.
    const size_t at = argument.find(marker);
    if (at == std::string::npos) return argument;
    return argument.substr(0, at) + SampleDisk() + argument.substr(at + marker.size());
}

// One group's line. Its duration is 0 ms: without "Player.ini" asking for file
// information the searches never open a recording.
std::string Group(const std::string& start, const std::string& channels, const std::string& folder,
                  const std::vector<std::string>& stems, const std::vector<std::string>& pictureStems) {
    std::string line = start + "  duration 0 ms  ch " + channels + "  flags ";
    // One flag of 1 per file, separated by commas: three files give 1,1,1.
    for (size_t i = 0; i < stems.size(); ++i) line += (i ? ",1" : "1");
    line += "  files";
    // Files and pictures carry their folder relative to the searched folder, empty when the search
    // starts in their own day folder.
    for (const std::string& stem : stems) line += " " + folder + stem + ".flv";
    line += "  pictures";
    for (const std::string& stem : pictureStems) line += " " + folder + stem + ".jpg";
    return line + "\n";
}

// The four channels of one start time, as the sample disk names them.
std::vector<std::string> FourChannels(const std::string& time) {
    std::vector<std::string> stems;
    // Channels 1 to 4 of one start time, such as 02_3_0_0_2024051708300000 for channel 3.
    for (int channel = 1; channel <= 4; ++channel) stems.push_back("02_" + std::to_string(channel) + "_0_0_" + time);
    return stems;
}

// Empty folders: these groups are compared with a search of the day folder itself.
const std::string kMorning =
    Group("2024-05-17 08:30:00", "1,2,3,4", "", FourChannels("2024051708300000"), FourChannels("2024051708300000"));
const std::string kLater =
    Group("2024-05-17 08:45:00", "1,2,3,4", "", FourChannels("2024051708450000"), FourChannels("2024051708450000"));
// Channel 4 starts a second late: it joins the group, but its snapshot
// carries another second than the group's start and is not attached.
const std::vector<std::string> kSecondDay = {"02_1_0_0_2024051814100000", "02_2_0_0_2024051814100000",
                                             "02_3_0_0_2024051814100000", "02_4_0_0_2024051814100100"};
const std::vector<std::string> kSecondDayPictures = {"02_1_0_0_2024051814100000", "02_2_0_0_2024051814100000",
                                                     "02_3_0_0_2024051814100000"};
// Alarm recordings lie in one folder per event under PerAlarm; the whole-disk search lists their
// groups after the groups of the day folders.
const std::string kFirstEventFolder = "PerAlarm/0_240517083612_1_4/";
const std::string kSecondEventFolder = "PerAlarm/0_240518141530_3_10/";

// Each row runs zazavo once: the whole-disk search lists five groups, the three of the day folders
// and one per alarm event, and the event search finds the same two events from the root or from
// PerAlarm, while a day folder gives none.
const GoldenCase kCases[] = {
    {"days",
     {"days", "{disk}"},
     "2024-05-17  2024-05-17/\n"
     "2024-05-18  2024-05-18/\n"
     "SearchDay answered 0: 2 day folders\n"},
    {"daysWithoutTrailingSeparator",
     {"days", "{bare}"},
     "2024-05-17  2024-05-17/\n"
     "2024-05-18  2024-05-18/\n"
     "SearchDay answered 0: 2 day folders\n"},
    {"filesOfADay", {"files", "{disk}2024-05-17"}, kMorning + kLater + "SearchFile answered 0: 2 groups\n"},
    {"filesMergeALateChannel",
     {"files", "{disk}2024-05-18/"},
     Group("2024-05-18 14:10:00", "1,2,3,4", "", kSecondDay, kSecondDayPictures) + "SearchFile answered 0: 1 group\n"},
    {"filesOfTheWholeDisk",
     {"files", "{disk}"},
     Group("2024-05-17 08:30:00", "1,2,3,4", "2024-05-17/", FourChannels("2024051708300000"),
           FourChannels("2024051708300000")) +
         Group("2024-05-17 08:45:00", "1,2,3,4", "2024-05-17/", FourChannels("2024051708450000"),
               FourChannels("2024051708450000")) +
         Group("2024-05-18 14:10:00", "1,2,3,4", "2024-05-18/", kSecondDay, kSecondDayPictures) +
         Group("2024-05-17 08:36:12", "1", kFirstEventFolder, {"02_1_4_0_2024051708361200"},
               {"02_1_4_0_2024051708361200"}) +
         Group("2024-05-18 14:15:30", "3", kSecondEventFolder, {"02_3_10_0_2024051814153000"},
               {"02_3_10_0_2024051814153000"}) +
         "SearchFile answered 0: 5 groups\n"},
    {"eventsOfTheDisk",
     {"events", "{disk}"},
     "2024-05-17 08:36:12  alarm mask 0x4  type 2  flag 1\n"
     "2024-05-18 14:15:30  alarm mask 0x10  type 2  flag 1\n"
     "SearchEvent answered 0: 2 events\n"},
    {"eventsOfTheAlarmTree",
     {"events", "{disk}PerAlarm"},
     "2024-05-17 08:36:12  alarm mask 0x4  type 2  flag 1\n"
     "2024-05-18 14:15:30  alarm mask 0x10  type 2  flag 1\n"
     "SearchEvent answered 0: 2 events\n"},
    {"eventsOutsideAnAlarmTree", {"events", "{disk}2024-05-17/"}, "SearchEvent answered 0: 0 events\n"},
    {"matchFindsTheFilesGroup",
     {"match", "{disk}2024-05-17/02_3_0_0_2024051708450000.flv"},
     kLater + "SearchMatchFile answered 0: 1 group\n"},
    {"checkARecording",
     {"check", "{disk}2024-05-17/02_1_0_0_2024051708300000.flv"},
     "CheckFileName  0  the name is a recording's name (.flv)\n"
     "CheckFile      0  the file opens as a recording\n"
     "CheckFolder    -  skipped: not a folder\n"},
    {"checkAFolder",
     {"check", "{disk}2024-05-18"},
     "CheckFileName  1  the name is not a recording's name (.flv)\n"
     "CheckFile      1  the file does not open as a recording\n"
     "CheckFolder    0  a recording in the folder (or an accepted sub-folder) opens\n"},
    {"checkASnapshot",
     {"check", "{disk}2024-05-18/02_1_0_0_2024051814100000.jpg"},
     "CheckFileName  1  the name is not a recording's name (.flv)\n"
     "CheckFile      1  the file does not open as a recording\n"
     "CheckFolder    -  skipped: not a folder\n"},
};

class SearchOutput : public testing::TestWithParam<GoldenCase> {};

TEST_P(SearchOutput, MatchesTheNames) {
    std::vector<std::string> arguments;
    for (const std::string& argument : GetParam().arguments) arguments.push_back(Expand(argument));
    const RunResult result = RunZazavo(arguments);
    // Every case must exit with 0 and write nothing to standard error, so a check that answers 1
    // still reports it on standard output with status 0.
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ("", result.err);
    EXPECT_EQ(GetParam().expected, result.out);
}

// Each instance takes its case's name, which gtest requires to be unique and made of letters,
// digits and underscores, hence the camel-case names.
INSTANTIATE_TEST_SUITE_P(SampleDisk, SearchOutput, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

}  // namespace
