// A failed opening through the export leaves one level-2 line in the host's
// log, naming the file and the channel as given. The log writer lives once per
// process beside the running executable, so the opening runs in a copy of this
// test program in a temporary folder (DISABLED_OpenFailureChild).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// Length of the stamp that starts a log line, "YYYY-MM-DD hh:mm:ss mmmm [ tid] ",
// or 0 when the text does not start with one. (std::regex is avoided: GCC 12
// warns inside it in the sanitizer build.)
size_t StampLength(const std::string& text) {
    const std::string mask = "####-##-## ##:##:## #### [";
    if (text.size() < mask.size()) return 0;
    for (size_t i = 0; i < mask.size(); ++i) {
        const bool bDigit = text[i] >= '0' && text[i] <= '9';
        if (mask[i] == '#' ? !bDigit : text[i] != mask[i]) return 0;
    }
    size_t at = mask.size();
    while (at < text.size() && text[at] == ' ') ++at;
    const size_t nDigitsFrom = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == nDigitsFrom || text.compare(at, 2, "] ") != 0) return 0;
    return at + 2;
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
    const size_t nStamp = StampLength(text);
    ASSERT_NE(0u, nStamp) << text;
    EXPECT_EQ(expected, text.substr(nStamp)) << text;
}
