// zazavo report: the page holds one group element per group that the file
// search reports, one rect per recording, one mark per alarm event, and the
// recordings that fail the check with opening, by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/temp_dir.h"
#include "zazavo/report_page.h"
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

TEST_F(ReportOfSampleDisk, WritesTheSamePageToOutAndNothingToStandardOutput) {
    const RunResult toStandardOutput = RunZazavo({"report", disk_.path()});
    const std::string out = disk_ / "report.html";
    const RunResult toFile = RunZazavo({"report", disk_.path(), "--out", out});
    ASSERT_EQ(0, toFile.status) << toFile.err;
    EXPECT_EQ("", toFile.out);
    std::ifstream file(out, std::ios::binary);
    std::ostringstream written;
    written << file.rdbuf();
    EXPECT_EQ(toStandardOutput.out, written.str());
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
