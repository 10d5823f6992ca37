// The path zazavo asks the file system about for a folder or file argument:
// trailing separators go, except the one a root needs (a drive root on
// Windows has no entry without it).
#include <gtest/gtest.h>

#include <string>

#include "zazavo/stat_path.h"

namespace {

TEST(StatPath, RootsKeepTheirSeparatorWhereDrivesExist) {
    struct Case {
        const char* path;
        const char* withDrives;
        const char* withoutDrives;
    };
    const Case cases[] = {
        {"E:\\", "E:\\", "E:"},
        {"E:", "E:\\", "E:"},
        {"e:/", "e:\\", "e:"},
        {"E:\\\\", "E:\\", "E:"},
        {"\\\\?\\E:\\", "\\\\?\\E:\\", "\\\\?\\E:"},
        {"\\\\server\\share\\", "\\\\server\\share\\", "\\\\server\\share"},
        {"\\\\server\\share", "\\\\server\\share\\", "\\\\server\\share"},
        {"\\\\?\\UNC\\server\\share\\", "\\\\?\\UNC\\server\\share\\", "\\\\?\\UNC\\server\\share"},
        {"\\\\server\\share\\disk\\", "\\\\server\\share\\disk", "\\\\server\\share\\disk"},
        {"E:\\disk\\", "E:\\disk", "E:\\disk"},
        {"E:\\disk\\rec.flv", "E:\\disk\\rec.flv", "E:\\disk\\rec.flv"},
        {"/media/sd/", "/media/sd", "/media/sd"},
        {"/", "/", "/"},
        {"E", "E", "E"},
        {"1:", "1:", "1:"},  // no drive letter
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.withDrives, StatPath(c.path, true)) << c.path;
        EXPECT_EQ(c.withoutDrives, StatPath(c.path, false)) << c.path;
    }
}

}  // namespace
