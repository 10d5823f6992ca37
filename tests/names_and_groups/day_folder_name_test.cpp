/*
 * Checks ParseDayFolderName against a table of names. A name is accepted when it opens with a
 * four-digit year from 1970 to 2050, a dash, a two-digit month 01 to 12, a dash and a two-digit
 * day 01 to 31; anything may follow. On acceptance the function returns 1 and fills the outputs;
 * on rejection it returns 0 and writes none of them.
 */
#include <gtest/gtest.h>

#include <string>

#include "search/day_folder_name.h"

namespace {

TEST(ParseDayFolderName, Names) {
    struct Case {
        std::string name;
        int year, month, day;  // year 0: rejected
    };
    const Case cases[] = {
        {"2023-05-17", 2023, 5, 17},
        {"1970-01-01", 1970, 1, 1},
        {"2050-12-31", 2050, 12, 31},
        {"2023-02-31", 2023, 2, 31},  // the month's length is not checked
        {"2023-05-17_backup", 2023, 5, 17},
        {"2023-05-17-old", 2023, 5, 17},
        {"2023-05-17x", 2023, 5, 17},
        {"2023-5-17", 0, 0, 0},
        {"2051-01-01", 0, 0, 0},
        {"1969-12-31", 0, 0, 0},
        {"2023-00-10", 0, 0, 0},
        {"2023-13-10", 0, 0, 0},
        {"2023-05-00", 0, 0, 0},
        {"2023-05-32", 0, 0, 0},
        {"2023-05-7", 0, 0, 0},
        {"2023-05-", 0, 0, 0},
        {"2023-05", 0, 0, 0},
        {"02023-05-17", 0, 0, 0},
        {"2023-005-17", 0, 0, 0},
        {"2o23-05-17", 0, 0, 0},
        {"2023-0a-17", 0, 0, 0},
        {"2023-05-1a", 0, 0, 0},
        {"+023-05-17", 0, 0, 0},
        {"--", 0, 0, 0},
        {"", 0, 0, 0},
        {"2023_05_17", 0, 0, 0},
        {"2023-05-17" + std::string(100000, '-'), 2023, 5, 17},
        {std::string(100000, '-'), 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting the outputs at -1 lets the checks see that a rejected name leaves all three
        // untouched.
        int year = -1, month = -1, day = -1;
        const int result = ParseDayFolderName(c.name.c_str(), &year, &month, &day);
        // Only the first 40 characters go into failure messages, since the last two names are over
        // 100000 characters long.
        const std::string shown = c.name.substr(0, 40);
        EXPECT_EQ(c.year != 0 ? 1 : 0, result) << shown;
        EXPECT_EQ(c.year != 0 ? c.year : -1, year) << shown;
        EXPECT_EQ(c.year != 0 ? c.month : -1, month) << shown;
        EXPECT_EQ(c.year != 0 ? c.day : -1, day) << shown;
    }
}

TEST(ParseDayFolderName, NullNameAndOptionalOutputs) {
    int year = -1;
    EXPECT_EQ(0, ParseDayFolderName(nullptr, &year, nullptr, nullptr));
    EXPECT_EQ(-1, year);
    // Every output pointer may be null; the return value alone still reports whether the name was
    // accepted.
    EXPECT_EQ(1, ParseDayFolderName("2023-05-17", nullptr, nullptr, nullptr));
}

}  // namespace
