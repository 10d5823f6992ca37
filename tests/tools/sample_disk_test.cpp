// The sample disk is the same, byte for byte, every time it is written, and
// every recording is large enough for the searches to keep it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/temp_dir.h"
#include "zazavo_runner.h"

namespace fs = std::filesystem;

namespace {

// Reads the file as binary, so the comparison sees every byte unchanged.
std::string Contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Paths are made relative to root and sorted, so two trees with different roots and listing orders
// compare equal when they hold the same files.
std::vector<fs::path> FilesUnder(const std::string& root) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root));
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(SampleDisk, IsWrittenIdenticallyEveryTimeAndListedAsJson) {
    TempDir again;
    // A longer root name checks that the bytes written do not depend on where the disk is written.
    const std::string root = again / "another-disk-with-a-longer-name";
    const RunResult run = RunZazavo({"sample", root, "--json"});
    ASSERT_EQ(0, run.status) << run.err;
    const RunResult listed =
        RunProgram({"python3", "-c", "import json,sys; print(len(json.load(sys.stdin)['files']))"}, run.out);
    EXPECT_EQ("28\n", listed.out) << listed.err << run.out;
    const std::vector<fs::path> files = FilesUnder(SampleDisk());
    ASSERT_EQ(files, FilesUnder(root));
    for (const fs::path& file : files) {
        EXPECT_TRUE(Contents(fs::path(SampleDisk()) / file) == Contents(fs::path(root) / file)) << file;
    }
}

TEST(SampleDisk, RecordingsAreLargerThanTheSearchesSizeFilter) {
    int recordings = 0;
    for (const fs::path& file : FilesUnder(SampleDisk())) {
        if (file.extension() != ".flv") continue;
        ++recordings;
        // Each of the 14 recordings must exceed 65536 bytes, the size the file searches filter on.
        EXPECT_GT(fs::file_size(fs::path(SampleDisk()) / file), 65536u) << file;
    }
    EXPECT_EQ(14, recordings);
}

}  // namespace
