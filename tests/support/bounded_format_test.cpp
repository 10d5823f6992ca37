/*
 * Checks that FormatPath and FormatBounded answer true only when the whole text fits with its
 * terminator. On overflow they answer false and leave cut, terminated text; a zero size or null
 * buffer is refused without writing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/bounded_format.h"

namespace {

TEST(FormatPath, FitsOrRefuses) {
    char path[260];
    EXPECT_TRUE(FormatPath(path, "%s%s", "/rec/", "a.flv"));
    EXPECT_STREQ("/rec/a.flv", path);

    // 259 characters plus the terminator exactly fill the 260-byte array.
    const std::string exact(259, 'x');
    EXPECT_TRUE(FormatPath(path, "%s", exact.c_str()));
    EXPECT_EQ(259u, std::strlen(path));

    const std::string tooLong(260, 'y');
    EXPECT_FALSE(FormatPath(path, "%s", tooLong.c_str()));
    EXPECT_EQ(259u, std::strlen(path)) << "cut, terminated, never past the end";
}

TEST(FormatBounded, SmallBuffers) {
    char buffer[4] = {'a', 'b', 'c', 'd'};
    EXPECT_FALSE(FormatBounded(buffer, 0, "%s", "x"));
    EXPECT_EQ('a', buffer[0]);
    EXPECT_FALSE(FormatBounded(nullptr, 4, "%s", "x"));
    EXPECT_TRUE(FormatBounded(buffer, 4, "%d", 123));
    // "1234" needs 5 bytes but the buffer holds 4.
    EXPECT_FALSE(FormatBounded(buffer, 4, "%d", 1234));
    EXPECT_STREQ("123", buffer);
}

}  // namespace
