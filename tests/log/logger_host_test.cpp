// The log writer as a host program sees it. Every scenario runs in a copy of
// this test program placed in a temporary folder, because the writer reads
// "LOG.INI" and writes its folder beside the running executable, once per
// process. The DISABLED_LogChild tests are the children's halves.
#include "log/logger.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/host_process.h"
#include "common/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMiB = 1048576;

// ---- Shared by parents and children ------------------------------------------

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Names of the files in folder, sorted; empty when the folder is missing.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The lines of a log file without their CR LF; a text that does not end in
// CR LF gives a last line holding the rest, marked "<unterminated>".
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    if (start < text.size()) lines.push_back("<unterminated>" + text.substr(start));
    return lines;
}

struct ParsedLine {
    std::string stamp;         // "2024-03-05 14:07:09"
    std::string milliseconds;  // four digits
    std::string threadColumn;  // what the brackets hold
    std::string message;
};

// True when text has the shape of mask: '#' stands for a decimal digit,
// every other character for itself. (std::regex is avoided: GCC 12 warns
// inside it in the sanitizer build.)
bool MatchesMask(const std::string& text, const std::string& mask) {
    if (text.size() != mask.size()) return false;
    for (size_t i = 0; i < mask.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (mask[i] == '#' ? !digit : text[i] != mask[i]) return false;
    }
    return true;
}

bool IsNumber(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    return first != std::string::npos && MatchesMask(text.substr(first), std::string(text.size() - first, '#'));
}

// "2024-03-05 14:07:09 0042 [ 5120] message"
bool ParseLine(const std::string& line, ParsedLine& parsed) {
    if (line.size() < 26 || !MatchesMask(line.substr(0, 26), "####-##-## ##:##:## #### [")) return false;
    const size_t close = line.find("] ", 26);
    if (close == std::string::npos) return false;
    parsed = {line.substr(0, 19), line.substr(20, 4), line.substr(26, close - 26), line.substr(close + 2)};
    if (!IsNumber(parsed.threadColumn) || parsed.message.find_first_of("\r\n") != std::string::npos) return false;
    char expected[32];
    std::snprintf(expected, sizeof(expected), "% 5d", std::stoi(parsed.threadColumn));
    return parsed.threadColumn == expected;
}

// The messages of a log file; every line must have the full format.
std::vector<std::string> MessagesOf(const std::string& path) {
    std::vector<std::string> messages;
    for (const std::string& line : LinesOf(ReadWhole(path))) {
        ParsedLine parsed;
        EXPECT_TRUE(ParseLine(line, parsed)) << line.substr(0, 200);
        messages.push_back(parsed.message);
    }
    return messages;
}

// ---- Children ----------------------------------------------------------------

std::string AppDirectory() { return fs::read_symlink("/proc/self/exe").parent_path().string() + "/"; }
std::string ChildLogFolder() { return AppDirectory() + "Log/host/"; }

std::string LocalNowText() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

void SleepIntoNextSecond() {
    const auto now = std::chrono::system_clock::now();
    const auto next = std::chrono::time_point_cast<std::chrono::seconds>(now) + std::chrono::seconds(1);
    std::this_thread::sleep_until(next + std::chrono::milliseconds(20));
}

TEST(DISABLED_LogChild, WritesLevelsOneToThree) {
    CLogger* logger = CLogger::GetInstance();
    for (int level = 1; level <= 3; ++level) logger->WriteLog(level, "level %d", level);
}

TEST(DISABLED_LogChild, WritesOneFailure) { CLogger::GetInstance()->WriteLog(2, "failure"); }

TEST(DISABLED_LogChild, FilteredLineLeavesNoTrace) {
    CLogger::GetInstance()->WriteLog(1, "detail");
    EXPECT_FALSE(fs::exists(AppDirectory() + "Log"));
    CLogger::GetInstance()->WriteLog(2, "failure");
    EXPECT_TRUE(fs::exists(AppDirectory() + "Log"));
}

TEST(DISABLED_LogChild, WritesStampedLine) {
    const std::string before = LocalNowText();
    CLogger::GetInstance()->WriteLog(2, "stamped %s", "line");
    const std::string after = LocalNowText();

    const std::vector<std::string> files = FilesIn(ChildLogFolder());
    ASSERT_EQ(1u, files.size());
    const std::string stampMask = "####-##-## ##-##-##";
    ASSERT_TRUE(MatchesMask(files[0], "unknow----" + stampMask + "----" + stampMask + ".log")) << files[0];
    // Back to the clock's form, for comparing with the times around the call.
    auto clockForm = [](std::string stamp) { return stamp.replace(13, 1, ":").replace(16, 1, ":"); };
    const std::string firstStamp = clockForm(files[0].substr(10, 19));
    const std::string secondStamp = clockForm(files[0].substr(33, 19));
    EXPECT_LE(before, firstStamp);
    EXPECT_LE(firstStamp, secondStamp);
    EXPECT_LE(secondStamp, after);

    const std::vector<std::string> lines = LinesOf(ReadWhole(ChildLogFolder() + files[0]));
    ASSERT_EQ(1u, lines.size());
    ParsedLine line;
    ASSERT_TRUE(ParseLine(lines[0], line)) << lines[0];
    EXPECT_LE(secondStamp, line.stamp);
    EXPECT_LE(line.stamp, after);
    EXPECT_EQ(syscall(SYS_gettid), std::stol(line.threadColumn));
    EXPECT_EQ("stamped line", line.message);
}

TEST(DISABLED_LogChild, WritesOddMessagesSafely) {
    const char* noFormat = nullptr;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"  // a null format on purpose
    CLogger::GetInstance()->WriteLog(2, noFormat);
#pragma GCC diagnostic pop
    CLogger::GetInstance()->WriteLog(2, "%s", std::string(20000, 'x').c_str());
    CLogger::GetInstance()->WriteLog(2, "%s", "100% %d %s %%");
}

TEST(DISABLED_LogChild, NamesFilesAfterModule) {
    CLogger* logger = CLogger::GetInstance();
    // The file name would not fit its 260 bytes: the line is dropped.
    logger->SetModuleName(std::string(250, 'm').c_str());
    logger->WriteLog(2, "dropped");
    EXPECT_FALSE(fs::exists(AppDirectory() + "Log/host"));
    // Too long for the name itself, and null: both refused.
    logger->SetModuleName("duruzuruz_ova");
    logger->SetModuleName(std::string(300, 'n').c_str());
    logger->SetModuleName(nullptr);
    logger->WriteLog(2, "named");
    // A file already open keeps its name.
    logger->SetModuleName("other");
    logger->WriteLog(2, "still named");
}

TEST(DISABLED_LogChild, RetriesAfterFailedOpening) {
    CLogger::GetInstance()->WriteLog(2, "dropped");
    // The parent put a plain file where a folder must go; take it away.
    fs::remove_all(AppDirectory() + "Log");
    CLogger::GetInstance()->WriteLog(2, "kept");
}

// Fills the first file past 1 MiB, then writes in the same second (the full
// file's name comes again, so it is reopened) and in the next second (a new
// file). An old file placed before that rollover is pruned by it.
TEST(DISABLED_LogChild, RollsOverPastOneMiB) {
    CLogger* logger = CLogger::GetInstance();
    SleepIntoNextSecond();
    const std::string openedAt = LocalNowText();
    const std::string filler(1000, 'f');
    logger->WriteLog(2, "fill %05d %s", 0, filler.c_str());
    std::vector<std::string> files = FilesIn(ChildLogFolder());
    ASSERT_EQ(1u, files.size());
    const std::string firstFile = ChildLogFolder() + files[0];
    int lastFill = 0;
    while (fs::file_size(firstFile) <= kMiB) logger->WriteLog(2, "fill %05d %s", ++lastFill, filler.c_str());
    const uintmax_t sizeAtRollover = fs::file_size(firstFile);
    ASSERT_LE(sizeAtRollover, kMiB + 1100);

    logger->WriteLog(2, "same second");
    ASSERT_EQ(openedAt, LocalNowText()) << "too slow to stay within one second";
    EXPECT_EQ(files, FilesIn(ChildLogFolder()));
    EXPECT_GT(fs::file_size(firstFile), sizeAtRollover);

    const std::string oldFile = ChildLogFolder() + "old.bin";
    std::ofstream(oldFile).close();
    fs::resize_file(oldFile, 5 * kMiB);
    SetLastWriteTime(oldFile, static_cast<long long>(std::time(nullptr)) - 86400);

    SleepIntoNextSecond();
    logger->WriteLog(2, "next second");
    files = FilesIn(ChildLogFolder());
    ASSERT_EQ(2u, files.size());
    EXPECT_FALSE(fs::exists(oldFile));

    const std::vector<std::string> firstMessages = MessagesOf(firstFile);
    ASSERT_EQ(static_cast<size_t>(lastFill) + 2, firstMessages.size());
    char lastFillText[32];
    std::snprintf(lastFillText, sizeof(lastFillText), "fill %05d ", lastFill);
    EXPECT_EQ(0u, firstMessages[static_cast<size_t>(lastFill)].find(lastFillText));
    EXPECT_EQ("same second", firstMessages.back());
    const std::string secondFile =
        ChildLogFolder() + (files[0] == fs::path(firstFile).filename() ? files[1] : files[0]);
    EXPECT_EQ(std::vector<std::string>{"next second"}, MessagesOf(secondFile));
}

constexpr int kThreads = 4;
constexpr int kLinesPerThread = 250;

TEST(DISABLED_LogChild, WritesFromSeveralThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            const std::string body(300, static_cast<char>('a' + t));
            for (int i = 0; i < kLinesPerThread; ++i)
                CLogger::GetInstance()->WriteLog(2, "t%d %d %s", t, i, body.c_str());
        });
    }
    for (std::thread& thread : threads) thread.join();
}

// ---- Children of two processes on one log --------------------------------------

// "<tag> <sequence> <padding>", the form the parents count.
constexpr int kLinesPerProcess = 10000;

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : value;
}

// Waits until a file exists; false after about 30 seconds.
bool AwaitFile(const std::string& path) {
    for (int i = 0; i < 3000 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(path);
}

// Both processes start writing at the same second (DZO_START, seconds since
// 1970), so that they open the same file and append to it together.
TEST(DISABLED_LogChild, WritesManyTaggedLines) {
    const std::string tag = EnvironmentValue("DZO_TAG");
    const long long start = std::atoll(EnvironmentValue("DZO_START").c_str());
    ASSERT_FALSE(tag.empty());
    std::this_thread::sleep_until(std::chrono::system_clock::from_time_t(static_cast<std::time_t>(start)));
    const std::string padding(80, tag[0]);
    for (int i = 0; i < kLinesPerProcess; ++i)
        CLogger::GetInstance()->WriteLog(2, "%s %05d %s", tag.c_str(), i, padding.c_str());
}

// Writes, lets the parent run a pruning process while its file is open,
// then writes again into the same file.
TEST(DISABLED_LogChild, WritesAroundAnotherPruning) {
    for (int i = 1; i <= 4; ++i) CLogger::GetInstance()->WriteLog(2, "a%d", i);
    std::ofstream(AppDirectory() + "a_wrote").close();
    ASSERT_TRUE(AwaitFile(AppDirectory() + "b_pruned"));
    for (int i = 5; i <= 8; ++i) CLogger::GetInstance()->WriteLog(2, "a%d", i);
}

// ---- Parents -------------------------------------------------------------------

class LogHost : public ::testing::Test {
protected:
    int Run(const std::string& childTest, const std::vector<std::string>& environment = {},
            const std::string& hostName = "host") {
        return RunTestInHostCopy(dir_.path(), "DISABLED_LogChild." + childTest, environment, hostName);
    }
    void WriteIni(const std::string& text) { dir_.WriteFile("LOG.INI", text); }
    std::string LogFolder(const std::string& base = "host") const { return dir_ / ("Log/" + base + "/"); }
    // The messages of the one log file in the folder.
    std::vector<std::string> MessagesOfOnlyFile(const std::string& base = "host") const {
        const std::vector<std::string> files = FilesIn(LogFolder(base));
        EXPECT_EQ(1u, files.size());
        return files.empty() ? std::vector<std::string>{} : MessagesOf(LogFolder(base) + files[0]);
    }

    TempDir dir_;
};

TEST_F(LogHost, FilteredLineLeavesNoTraceUntilFailureIsLogged) {
    ASSERT_EQ(0, Run("FilteredLineLeavesNoTrace", {}, "tool.exe"));
    EXPECT_EQ(std::vector<std::string>{"tool"}, FilesIn(dir_ / "Log"));
    EXPECT_EQ(std::vector<std::string>{"failure"}, MessagesOfOnlyFile("tool"));
}

TEST_F(LogHost, WritesExactFormatInLocalTime) {
    for (const char* zone : {"TZ=UTC", "TZ=Europe/Berlin"}) {
        SCOPED_TRACE(zone);
        fs::remove_all(dir_ / "Log");
        EXPECT_EQ(0, Run("WritesStampedLine", {zone}));
    }
}

struct LevelCase {
    const char* title;
    const char* ini;  // nullptr: no LOG.INI
    std::vector<std::string> written;
};

TEST(LogLevel, LevelDecidesWhichLinesAreWritten) {
    const std::string junk("\x01\xff[[LOG\n=\n\0LEVEL\x7f=1\n", 19);
    const LevelCase rows[] = {
        {"no file", nullptr, {"level 2", "level 3"}},
        {"no key", "[LOG]\nSIZE=7\n", {"level 2", "level 3"}},
        {"zero", "[LOG]\nLEVEL=0\n", {"level 1", "level 2", "level 3"}},
        {"one", "[log]\n  level = 1 \n", {"level 1", "level 2", "level 3"}},
        {"negative", "[LOG]\nLEVEL=-7\n", {"level 1", "level 2", "level 3"}},
        {"three", "[LOG]\nLEVEL=3\n", {"level 3"}},
        {"non-numeric", "[LOG]\nLEVEL=abc\nSIZE=x\n", {"level 2", "level 3"}},
        {"junk", junk.c_str(), {"level 2", "level 3"}},
    };
    for (const LevelCase& row : rows) {
        SCOPED_TRACE(row.title);
        TempDir dir;
        if (row.ini != nullptr) dir.WriteFile("LOG.INI", row.title == std::string("junk") ? junk : row.ini);
        ASSERT_EQ(0, RunTestInHostCopy(dir.path(), "DISABLED_LogChild.WritesLevelsOneToThree"));
        const std::vector<std::string> files = FilesIn(dir / "Log/host/");
        ASSERT_EQ(1u, files.size());
        EXPECT_EQ(row.written, MessagesOf(dir / ("Log/host/" + files[0])));
    }
}

TEST_F(LogHost, LevelAboveAllLinesLeavesNoFolder) {
    WriteIni("[LOG]\nLEVEL=4\n");
    ASSERT_EQ(0, Run("WritesLevelsOneToThree"));
    EXPECT_FALSE(fs::exists(dir_ / "Log"));
}

struct SizeCase {
    const char* ini;  // nullptr: no LOG.INI
    int limitMiB;
};

// Three old files, oldest first: 1 MiB, 1 byte, and (limit - 1) MiB - 1 byte,
// so that the folder holds exactly the limit. With that limit only the oldest
// goes; a larger limit would keep all three, a smaller one delete two.
TEST(LogSize, SizeDecidesHowFarTheFirstOpeningPrunes) {
    const SizeCase rows[] = {
        {nullptr, 5},
        {"[LOG]\nLEVEL=2\n", 5},
        {"[LOG]\nSIZE=5\n", 5},
        {"[LOG]\nSIZE=0\n", 5},
        {"[LOG]\nSIZE=-3\n", 5},
        {"[LOG]\nSIZE=1025\n", 5},
        {"[LOG]\nSIZE=junk\n", 5},
        {"[LOG]\nSIZE=6\n", 6},
        {"[LOG]\nSIZE=1024\n", 1024},
    };
    for (const SizeCase& row : rows) {
        SCOPED_TRACE(row.ini == nullptr ? "no LOG.INI" : row.ini);
        TempDir dir;
        if (row.ini != nullptr) dir.WriteFile("LOG.INI", row.ini);
        const long long now = static_cast<long long>(std::time(nullptr));
        const size_t sizes[] = {kMiB, 1, static_cast<size_t>(row.limitMiB - 1) * kMiB - 1};
        const char* names[] = {"z.log", "a.log", "m.txt"};
        for (int i = 0; i < 3; ++i) {
            SetLastWriteTime(dir.MakeFileOfSize(std::string("Log/host/") + names[i], sizes[i]), now - 3600 * (3 - i));
        }
        ASSERT_EQ(0, RunTestInHostCopy(dir.path(), "DISABLED_LogChild.WritesOneFailure"));
        const std::vector<std::string> files = FilesIn(dir / "Log/host/");
        ASSERT_EQ(3u, files.size());
        EXPECT_EQ("a.log", files[0]);
        EXPECT_EQ("m.txt", files[1]);
        EXPECT_EQ(0u, files[2].find("unknow----"));
    }
}

TEST_F(LogHost, RollsOverJustPastOneMiB) { EXPECT_EQ(0, Run("RollsOverPastOneMiB")); }

TEST_F(LogHost, KeepsLinesOfSeveralThreadsWhole) {
    ASSERT_EQ(0, Run("WritesFromSeveralThreads"));
    const std::vector<std::string> files = FilesIn(LogFolder());
    ASSERT_EQ(1u, files.size());
    const std::vector<std::string> lines = LinesOf(ReadWhole(LogFolder() + files[0]));
    ASSERT_EQ(static_cast<size_t>(kThreads * kLinesPerThread), lines.size());
    std::map<int, int> nextOfThread;
    std::map<int, std::string> idOfThread;
    for (const std::string& line : lines) {
        // "t<thread> <sequence> <300 letters of the thread>"
        ParsedLine parsed;
        ASSERT_TRUE(ParseLine(line, parsed)) << line;
        const std::string& text = parsed.message;
        const size_t space = text.find(' ', 3);
        ASSERT_TRUE(MatchesMask(text.substr(0, 3), "t# ") && space != std::string::npos) << text;
        const int t = text[1] - '0';
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(std::string(300, static_cast<char>('a' + t)), text.substr(space + 1));
        EXPECT_EQ(std::to_string(nextOfThread[t]++), text.substr(3, space - 3));
        if (idOfThread.count(t) == 0) idOfThread[t] = parsed.threadColumn;
        EXPECT_EQ(idOfThread[t], parsed.threadColumn);
    }
}

TEST_F(LogHost, CutsLongMessageAndWritesPercentLiterally) {
    ASSERT_EQ(0, Run("WritesOddMessagesSafely"));
    const std::vector<std::string> files = FilesIn(LogFolder());
    ASSERT_EQ(1u, files.size());
    const std::vector<std::string> lines = LinesOf(ReadWhole(LogFolder() + files[0]));
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(10239u, lines[0].size() + 2);  // with its CR LF
    ParsedLine parsed;
    ASSERT_TRUE(ParseLine(lines[0], parsed));
    EXPECT_EQ(std::string(parsed.message.size(), 'x'), parsed.message);
    ASSERT_TRUE(ParseLine(lines[1], parsed));
    EXPECT_EQ("100% %d %s %%", parsed.message);
}

TEST_F(LogHost, NamesFilesAfterModuleSetBeforeOpening) {
    ASSERT_EQ(0, Run("NamesFilesAfterModule"));
    const std::vector<std::string> files = FilesIn(LogFolder());
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(0u, files[0].find("duruzuruz_ova----"));
    EXPECT_EQ((std::vector<std::string>{"named", "still named"}), MessagesOfOnlyFile());
}

// The messages of every log file in folder, file by file.
std::vector<std::string> MessagesOfAllFiles(const std::string& folder) {
    std::vector<std::string> messages;
    for (const std::string& name : FilesIn(folder)) {
        const std::vector<std::string> some = MessagesOf(folder + name);
        messages.insert(messages.end(), some.begin(), some.end());
    }
    return messages;
}

// Two hosts of one base name ("host.a", "host.b": both log as "host") write
// one log at once; every line of both must be there, once and whole.
TEST(LogProcesses, TwoProcessesOnOneLogKeepEveryLine) {
    TempDir dir;
    dir.WriteFile("LOG.INI", "[LOG]\nSIZE=1024\n");
    const std::string start = "DZO_START=" + std::to_string(static_cast<long long>(std::time(nullptr)) + 2);
    const std::string test = "DISABLED_LogChild.WritesManyTaggedLines";
    const std::vector<int> statuses = RunTestsInHostCopies(
        dir.path(), {{"host.a", test, {"DZO_TAG=a", start}}, {"host.b", test, {"DZO_TAG=b", start}}});
    ASSERT_EQ((std::vector<int>{0, 0}), statuses);

    // tag -> how often each sequence number was found; lines not of the
    // expected form are counted, the first one shown.
    std::map<char, std::vector<int>> seen;
    size_t nBadLines = 0;
    std::string firstBad;
    const std::string folder = dir / "Log/host/";
    for (const std::string& name : FilesIn(folder)) {
        for (const std::string& line : LinesOf(ReadWhole(folder + name))) {
            ParsedLine parsed;
            const std::string& text = parsed.message;
            const bool bGood =
                ParseLine(line, parsed) &&
                (MatchesMask(text.substr(0, 8), "a ##### ") || MatchesMask(text.substr(0, 8), "b ##### ")) &&
                text.substr(8) == std::string(80, text[0]);
            if (!bGood) {
                if (nBadLines++ == 0) firstBad = line;
                continue;
            }
            std::vector<int>& counts = seen[text[0]];
            counts.resize(kLinesPerProcess);
            ++counts[static_cast<size_t>(std::stoi(text.substr(2, 5)))];
        }
    }
    EXPECT_EQ(0u, nBadLines) << "first: " << firstBad;
    for (const char tag : {'a', 'b'}) {
        SCOPED_TRACE(tag);
        const std::vector<int>& counts = seen[tag];
        ASSERT_EQ(static_cast<size_t>(kLinesPerProcess), counts.size());
        EXPECT_EQ(kLinesPerProcess, std::count(counts.begin(), counts.end(), 1)) << "lines lost or doubled";
    }
}

// Process a has its file open; b starts, finds the folder at its limit and
// prunes. a's file, made the oldest, must stay (the next oldest goes in its
// place), and a's later lines must reach the disk.
TEST(LogProcesses, PruningLeavesTheFileAnotherProcessWrites) {
    TempDir dir;
    const std::string folder = dir / "Log/host/";
    int statusA = -1;
    std::thread writer(
        [&] { statusA = RunTestInHostCopy(dir.path(), "DISABLED_LogChild.WritesAroundAnotherPruning", {}, "host.a"); });
    const bool bWrote = AwaitFile(dir / "a_wrote");
    const std::vector<std::string> filesOfA = FilesIn(folder);
    if (bWrote && filesOfA.size() == 1) {
        const long long now = static_cast<long long>(std::time(nullptr));
        SetLastWriteTime(folder + filesOfA[0], now - 86400);
        SetLastWriteTime(dir.MakeFileOfSize("Log/host/newer.bin", 5 * kMiB), now - 3600);
        EXPECT_EQ(0, RunTestInHostCopy(dir.path(), "DISABLED_LogChild.WritesOneFailure", {}, "host.b"));
    }
    std::ofstream(dir / "b_pruned").close();
    writer.join();
    ASSERT_TRUE(bWrote);
    ASSERT_EQ(1u, filesOfA.size());
    EXPECT_EQ(0, statusA);

    EXPECT_FALSE(fs::exists(folder + "newer.bin"));
    EXPECT_TRUE(fs::exists(folder + filesOfA[0]));
    std::vector<std::string> messages = MessagesOfAllFiles(folder);
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ((std::vector<std::string>{"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "failure"}), messages);
}

TEST(LogFailure, DropsLineWhenFolderOrFileCannotBeMadeAndRetries) {
    // A plain file where a folder must go fails the creation, even for root.
    for (const char* blocker : {"Log", "Log/host"}) {
        SCOPED_TRACE(blocker);
        TempDir dir;
        dir.WriteFile(blocker, "in the way");
        ASSERT_EQ(0, RunTestInHostCopy(dir.path(), "DISABLED_LogChild.RetriesAfterFailedOpening"));
        const std::vector<std::string> files = FilesIn(dir / "Log/host/");
        ASSERT_EQ(1u, files.size());
        EXPECT_EQ(std::vector<std::string>{"kept"}, MessagesOf(dir / ("Log/host/" + files[0])));
    }
}

// A folder whose own path, ending in '/', is exactly length characters long.
std::string MakeFolderOfLength(const TempDir& dir, size_t length) {
    std::string relative;
    while (dir.path().size() + relative.size() < length) {
        const size_t missing = length - dir.path().size() - relative.size();
        relative += std::string(std::min<size_t>(missing - 1, 100), 'd') + "/";
    }
    return dir.MakeFolder(relative.substr(0, relative.size() - 1));
}

TEST(LogFailure, PathsThatDoNotFitMeanNoLogging) {
    // 235: the file name does not fit; 252: the log folder does not fit;
    // 256: the host's own path does not fit, so its directory is unknown.
    for (const size_t length : {size_t{235}, size_t{252}, size_t{256}}) {
        SCOPED_TRACE(length);
        TempDir dir;
        const std::string folder = MakeFolderOfLength(dir, length);
        ASSERT_EQ(length, folder.size());
        std::ofstream(folder + "LOG.INI") << "[LOG]\nLEVEL=1\n";
        TempDir workingDirectory;
        const fs::path previous = fs::current_path();
        fs::current_path(workingDirectory.path());
        const int status = RunTestInHostCopy(folder, "DISABLED_LogChild.WritesLevelsOneToThree");
        fs::current_path(previous);
        EXPECT_EQ(0, status);
        EXPECT_FALSE(fs::exists(folder + "Log"));
        EXPECT_TRUE(FilesIn(workingDirectory.path()).empty());
    }
}

}  // namespace
