// One version everywhere: zazavo, the shared object's name and the package
// files all carry the project's version.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "zazavo_runner.h"

namespace {

std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

TEST(Version, ZazavoPrintsTheProjectVersion) {
    const RunResult run = RunZazavo({"--version"});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(std::string("zazavo ") + DZO_VERSION + "\n", run.out);
    EXPECT_EQ("", run.err);
}

TEST(Version, TheSharedObjectAndThePackageFilesCarryIt) {
    const std::string library = DZO_LIBRARY_FILE;
    EXPECT_EQ(std::string(".so.") + DZO_VERSION, library.substr(library.rfind(".so.")));
    EXPECT_NE(std::string::npos, Contents(DZO_PC_FILE).find(std::string("\nVersion: ") + DZO_VERSION + "\n"));
    EXPECT_NE(std::string::npos,
              Contents(DZO_CMAKE_VERSION_FILE).find(std::string("set(PACKAGE_VERSION \"") + DZO_VERSION + "\")"));
}

}  // namespace
