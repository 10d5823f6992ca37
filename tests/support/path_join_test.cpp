// Which separator names are joined to a host's folder with, and where a
// Windows long-path prefix ends.
#include <gtest/gtest.h>

#include <string>

#include "support/path_join.h"

namespace {

TEST(PathJoin, LongPathPrefixIsFoundOnlyAtTheStart) {
    struct Case {
        const char* path;
        size_t length;
    };
    const Case cases[] = {
        {"\\\\?\\D:\\disk\\", 4},
        {"\\\\?\\UNC\\server\\share\\", 8},
        {"\\\\?\\unc\\server\\share\\", 8},  // Windows reads "UNC" in any case
        {"\\\\?\\UNCserver\\", 4},           // no separator after UNC: a plain long path
        {"\\\\?\\", 4},
        {"\\\\.\\D:\\", 0},   // the device prefix is no long-path prefix
        {"//?/D:/disk/", 0},  // only '\' makes the prefix
        {"\\\\server\\share\\", 0},
        {"D:\\a\\\\?\\b\\", 0},
        {"D:?disk?", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.length, LongPathPrefixLength(c.path)) << (c.path ? c.path : "(null)");
}

TEST(PathJoin, SeparatorFollowsTheHostsPathOnWindowsAndIsSlashElsewhere) {
    struct Case {
        const char* path;
        char windows;
    };
    const Case cases[] = {
        {"\\\\?\\D:\\disk\\", '\\'},
        {"\\\\?\\D:/disk/", '\\'},  // '/' is no separator after the prefix
        {"\\\\?\\UNC\\server\\share\\disk\\", '\\'},
        {"D:\\disk\\", '\\'},
        {"D:/disk/", '/'},
        {"D:\\disk/2024-05-17/", '/'},  // the last one the host wrote
        {"D:/disk\\", '\\'},
        {"\\\\server\\share\\", '\\'},
        {"E:", '\\'},    // none at all: '\'
        {"disk", '\\'},  // a relative folder
        {"", '\\'},
        {nullptr, '\\'},
    };
    for (const Case& c : cases) {
        const std::string name = c.path ? c.path : "(null)";
        EXPECT_EQ(c.windows, JoinSeparator(c.path, true)) << name;
        EXPECT_EQ('/', JoinSeparator(c.path, false)) << name;
    }
}

}  // namespace
