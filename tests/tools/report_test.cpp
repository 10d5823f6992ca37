// zazavo report: the page holds one group element per group that the file
// search reports, one rect per recording, one mark per alarm event, and the
// recordings that fail the check with opening, by name.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "common/temp_dir.h"
#include "zazavo/report_page.h"
#include "zazavo/report_strip.h"
#include "zazavo_runner.h"

namespace fs = std::filesystem;

namespace {

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

// The section of the page that draws one day.
std::string DaySection(const std::string& page, const std::string& date) {
    const size_t from = page.find("<section class=\"day\" id=\"day-" + date + "\">");
    if (from == std::string::npos) return std::string();
    return page.substr(from, page.find("</section>", from) - from);
}

// The page without its strips of pictures and their style.
std::string WithoutPictures(std::string page) {
    const size_t style = page.find(kStripStyle);
    if (style != std::string::npos) page.erase(style, std::strlen(kStripStyle));
    for (size_t from = page.find("<div class=\"strip\">"); from != std::string::npos;
         from = page.find("<div class=\"strip\">", from)) {
        page.erase(from, page.find("</div>\n</div>\n", from) + 14 - from);
    }
    return page;
}

size_t JsonCount(const std::string& json, const std::string& list) {
    const RunResult count =
        RunProgram({"python3", "-c", "import json,sys; print(len(json.load(sys.stdin)['" + list + "']))"}, json);
    return std::stoul(count.out);
}

// A copy of the sample disk with a recording that does not open: zeros,
// large enough for the file search to keep it, named as channel 5 of the
// first group.
class ReportOfSampleDisk : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(SampleDisk(), disk_.path(), fs::copy_options::recursive);
        damaged_ = disk_.MakeFileOfSize("2024-05-17/02_5_0_0_2024051708300000.flv", 200000);
    }
    TempDir disk_;
    std::string damaged_;
};

TEST_F(ReportOfSampleDisk, DrawsEveryGroupRecordingAndEventOfTheSearches) {
    const RunResult run = RunZazavo({"report", disk_.path()});
    ASSERT_EQ(0, run.status) << run.err;
    const std::string& page = run.out;
    EXPECT_EQ(0u, page.find("<!DOCTYPE html>"));
    EXPECT_EQ(page.size() - 15, page.rfind("</body></html>\n"));
    for (const std::string date : {"2024-05-17", "2024-05-18"}) {
        const std::string section = DaySection(page, date);
        ASSERT_FALSE(section.empty()) << date;
        const RunResult files = RunZazavo({"files", disk_ / date, "--json"});
        ASSERT_EQ(0, files.status) << files.err;
        EXPECT_EQ(JsonCount(files.out, "groups"), Count(section, "<g class=\"group\">")) << date;
        EXPECT_EQ(Count(files.out, "\"channel\":"), Count(section, "<rect class=\"bar")) << date;
        EXPECT_EQ(1u, Count(section, "<g class=\"event\">")) << date;
        EXPECT_NE(std::string::npos, run.err.find(date)) << "progress names each day";
    }
    EXPECT_EQ(2u, Count(page, "<section class=\"day\""));
    EXPECT_EQ(1u, Count(DaySection(page, "2024-05-17"), "<rect class=\"bar damaged\""));
    EXPECT_EQ(1u, Count(page, "<rect class=\"bar damaged\""));
    EXPECT_NE(std::string::npos, page.find("<li>" + damaged_ + "</li>"));
    // Self-contained: no script, and nothing fetched (the SVG namespace is a name, not a fetch).
    EXPECT_EQ(std::string::npos, page.find("<script"));
    EXPECT_EQ(std::string::npos, page.find(" src="));
    EXPECT_EQ(std::string::npos, page.find(" href="));
    EXPECT_EQ(std::string::npos, page.find("url(http"));
}

// The page written to a file is the page of standard output with the
// pictures that only a file has a folder beside it for.
TEST_F(ReportOfSampleDisk, WritesTheSamePageToOutAndNothingToStandardOutput) {
    const RunResult toStandardOutput = RunZazavo({"report", disk_.path()});
    const std::string out = disk_ / "report.html";
    const RunResult toFile = RunZazavo({"report", disk_.path(), "--out", out});
    ASSERT_EQ(0, toFile.status) << toFile.err;
    EXPECT_EQ("", toFile.out);
    const std::string written = ReadAll(out);
    EXPECT_EQ(2u, Count(written, "<div class=\"strip\">"));
    EXPECT_EQ(toStandardOutput.out, WithoutPictures(written));
}

// What the page shows of each recording, by the start of its group and its
// channel: the picture's source, or the box that stands for none.
struct Shot {
    std::string picture;  // its src, empty for the box
    std::string width, title, caption;
};

std::map<std::string, Shot> ShotsOf(const std::string& page) {
    static const std::regex kShot(
        "<figure class=\"shot\" tabindex=\"0\">(?:<img src=\"([^\"]*)\" width=\"(\\d+)\"[^>]*title=\"([^\"]*)\"[^>]*>|"
        "<span class=\"none\"[^>]*title=\"([^\"]*)\">no picture</span>)<figcaption>(ch \\d+, "
        "[0-9:]+)[^<]*</figcaption>");
    std::map<std::string, Shot> shots;
    for (std::sregex_iterator it(page.begin(), page.end(), kShot), end; it != end; ++it) {
        const std::smatch& m = *it;
        shots[m[5]] = Shot{m[1], m[2], m[1].matched ? m[3].str() : m[4].str(), m[5]};
    }
    return shots;
}

// The fixture's disk, with a channel whose snapshot is gone (its picture is
// its first key frame) and one recorded in a codec that no decoder here
// reads (Sorenson H.263, as old recorders wrote).
TEST_F(ReportOfSampleDisk, OutShowsAPictureOfEveryRecordingFromItsSnapshotElseItsFirstKeyFrame) {
    fs::remove(disk_ / "2024-05-18/02_2_0_0_2024051814100000.jpg");
    const RunResult sorenson =
        RunProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=352x288:rate=25:duration=4", "-c:v",
                    "flv1", "-q:v", "2", "-g", "25", disk_ / "2024-05-18/02_5_0_0_2024051814100000.flv"});
    ASSERT_EQ(0, sorenson.status) << sorenson.err;
    const std::string out = disk_ / "pages/disk.html";
    fs::create_directories(disk_ / "pages");
    const RunResult run = RunZazavo({"report", disk_.path(), "--out", out});
    ASSERT_EQ(0, run.status) << run.err;
    const std::map<std::string, Shot> shots = ShotsOf(ReadAll(out));
    EXPECT_EQ(14u, shots.size());
    const struct {
        std::string caption;
        const char* source;  // "snapshot", "key frame", or why there is none
    } cases[] = {
        {"ch 1, 08:30:00", "the recorder's snapshot"},
        {"ch 4, 08:45:00", "the recorder's snapshot"},
        {"ch 5, 08:30:00", "does not open"},
        {"ch 2, 14:10:00", "its first key frame"},
        {"ch 3, 14:10:00", "the recorder's snapshot"},
        // Its snapshot is named a second late, as the recording is: the group's
        // search does not name it.
        {"ch 4, 14:10:00", "its first key frame"},
        {"ch 5, 14:10:00", "a codec that the library does not name"},
    };
    for (const auto& row : cases) {
        ASSERT_EQ(1u, shots.count(row.caption)) << row.caption;
        const Shot& shot = shots.at(row.caption);
        EXPECT_NE(std::string::npos, shot.title.find(row.source)) << row.caption << ": " << shot.title;
    }
    for (const auto& [caption, shot] : shots) {
        if (shot.picture.empty()) continue;
        EXPECT_EQ(0u, shot.picture.rfind("disk_files/", 0)) << caption;
        EXPECT_EQ("160", shot.width) << caption;
        const RunResult probe = RunProgram({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,width", "-of",
                                            "csv=p=0", disk_ / ("pages/" + shot.picture)});
        EXPECT_EQ("mjpeg,160\n", probe.out) << caption << probe.err;
    }
}

TEST_F(ReportOfSampleDisk, QuickOrStandardOutputMakesNoPictures) {
    const RunResult quick = RunZazavo({"report", disk_.path(), "--quick", "--out", disk_ / "quick.html"});
    ASSERT_EQ(0, quick.status) << quick.err;
    EXPECT_FALSE(fs::exists(disk_ / "quick_files"));
    EXPECT_EQ(0u, Count(ReadAll(disk_ / "quick.html"), "<figure"));
    const RunResult toStandardOutput = RunZazavo({"report", disk_.path()});
    EXPECT_EQ(0u, Count(toStandardOutput.out, "<figure"));
}

TEST_F(ReportOfSampleDisk, AFolderOfPicturesThatCannotBeMadeIsAnError) {
    disk_.WriteFile("pages/disk_files", "a file where the folder would go");
    const RunResult run = RunZazavo({"report", disk_.path(), "--out", disk_ / "pages/disk.html"});
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.err.find("cannot make the folder of the pictures")) << run.err;
}

// --quick opens nothing: the same groups, but no file is called damaged for
// a check that did not run.
TEST_F(ReportOfSampleDisk, QuickDrawsTheSameGroupsAndJudgesNoFile) {
    const RunResult full = RunZazavo({"report", disk_.path()});
    const RunResult quick = RunZazavo({"report", disk_.path(), "--quick"});
    ASSERT_EQ(0, quick.status) << quick.err;
    EXPECT_EQ(Count(full.out, "<g class=\"group\">"), Count(quick.out, "<g class=\"group\">"));
    EXPECT_EQ(Count(full.out, "<rect class=\"bar"), Count(quick.out, "<rect class=\"bar unread\""));
    EXPECT_EQ(0u, Count(quick.out, "damaged\""));
    EXPECT_EQ(std::string::npos, quick.out.find(damaged_));
    EXPECT_NE(std::string::npos, quick.out.find("--quick opens no recording"));
}

TEST(Report, SummaryCountsTheDiskAndItsLargestGap) {
    const RunResult run = RunZazavo({"report", SampleDisk()});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("<th>days</th><td>2: 2024-05-17 to 2024-05-18</td>"));
    EXPECT_NE(std::string::npos, run.out.find("<th>recordings</th><td>12 files in 3 groups</td>"));
    EXPECT_NE(std::string::npos, run.out.find("<th>alarm events</th><td>2</td>"));
    EXPECT_NE(std::string::npos, run.out.find("<th>fail the check with opening</th><td>0 files</td>"));
    // The second group of the first day is the last before the second day.
    EXPECT_NE(std::string::npos, run.out.find("<th>largest gap</th><td>")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("to 2024-05-18 14:10:00</td>"));
}

TEST(Report, RefusesWhatIsNotAFolder) {
    TempDir empty;
    const RunResult missing = RunZazavo({"report", empty / "no-such-disk"});
    EXPECT_EQ(1, missing.status);
    EXPECT_EQ("", missing.out);
    EXPECT_NE(std::string::npos, missing.err.find("no such folder"));
    const RunResult unwritable = RunZazavo({"report", SampleDisk(), "--out", empty / "missing/page.html"});
    EXPECT_EQ(1, unwritable.status);
    EXPECT_NE(std::string::npos, unwritable.err.find("cannot write"));
}

TEST(ReportPage, EscapesNamesAndKeepsBytesOutsideUtf8) {
    const struct {
        std::string text, escaped;
    } cases[] = {
        {"a<b>&\"c", "a&lt;b&gt;&amp;&quot;c"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"caf\xe9.flv", "caf&#233;.flv"},
        {"\xc3", "&#195;"},
    };
    for (const auto& row : cases) EXPECT_EQ(row.escaped, HtmlEscape(row.text)) << row.text;
}

TEST(ReportPage, SpansReadAsPeopleSayThem) {
    EXPECT_EQ("850 ms", FormatSpan(850));
    EXPECT_EQ("12 s", FormatSpan(12064));
    EXPECT_EQ("14 min 30 s", FormatSpan(870000));
    EXPECT_EQ("2 h 05 min", FormatSpan(7500000));
}

}  // namespace
