// A failed opening through the export leaves one level-2 line in the host's
// log, naming the file and the channel as given. The log writer lives once per
// process beside the running executable, so the opening runs in a copy of this
// test program in a temporary folder (DISABLED_OpenFailureChild).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/host_process.h"
#include "common/temp_dir.h"
#include "duruzuruz_ova.h"

namespace fs = std::filesystem;

namespace {

constexpr char kFileVariable[] = "DZO_MISSING_RECORDING";
constexpr int kChannel = 3;

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(DISABLED_OpenFailureChild, OpensMissingFile) {
    const char* name = std::getenv(kFileVariable);
    ASSERT_NE(nullptr, name);
    ZAZAVO_HANDLE handle = reinterpret_cast<ZAZAVO_HANDLE>(0x1234);
    EXPECT_NE(0, ZAZAVO_FEOpenFile(name, kChannel, 0, 0, 0, &handle));
    EXPECT_EQ(reinterpret_cast<ZAZAVO_HANDLE>(0x1234), handle);
}

TEST(OpenFailureLog, WritesOneLineNamingFileAndChannel) {
    TempDir dir;
    // '%' in the name must reach the log as it stands.
    const std::string missing = dir / "02_03_00_0_%s%n_2024.flv";
    ASSERT_EQ(0, RunTestInHostCopy(dir.path(), "DISABLED_OpenFailureChild.OpensMissingFile",
                                   {std::string(kFileVariable) + "=" + missing}));

    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir / "Log/host")) files.push_back(entry.path());
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(0u, files[0].filename().string().find("duruzuruz_ova----"));

    const std::string expected =
        "ZAZAVO_FEOpenFile, Failed to call CFileSearchFLV::GetInstance()->CreateRecFile, file name=" + missing +
        " , nChn=3\r\n";
    const std::string text = ReadWhole(files[0]);
    const std::regex stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \d{4} \[ *\d+\] )");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, stamp)) << text;
    EXPECT_EQ(expected, text.substr(match.length())) << text;
}
