/*
 * Checks the log formatting functions on fixed inputs: the file and folder paths of a host's log,
 * the stamp that opens each line, and the line itself with its thread column, CR LF end, length
 * bound and escaping of control characters. Each function writes into a caller's buffer of a size
 * the header fixes (kLogPathSize, kLogStampSize, kLogLineSize). The tests probe the exact length
 * at which a result just fits and the one beyond, where the function must fail or cut.
 */
#include "log/log_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/system_time.h"
#include "platform/platform.h"

namespace {

// The module name is followed by two stamps, each after four hyphens, with time fields joined by
// '-' rather than ':'.
TEST(LogFilePath, NamesFileAfterModuleAndBothStamps) {
    char szPath[kLogPathSize];
    ASSERT_TRUE(FormatLogFilePath(szPath, "/app/Log/host/", "duruzuruz_ova", MakeTime(2024, 3, 5, 14, 7, 9),
                                  MakeTime(2024, 3, 5, 14, 7, 9)));
    EXPECT_STREQ("/app/Log/host/duruzuruz_ova----2024-03-05 14-07-09----2024-03-05 14-07-09.log", szPath);
}

TEST(LogFilePath, KeepsStampsApartAndPadsYearWithSpaces) {
    char szPath[kLogPathSize];
    // A three-digit year is padded to four columns with a space, not a zero, and each stamp keeps
    // its own value.
    ASSERT_TRUE(FormatLogFilePath(szPath, "L/", "m", MakeTime(999, 12, 31, 23, 59, 59), MakeTime(1000, 1, 1, 0, 0, 0)));
    EXPECT_STREQ("L/m---- 999-12-31 23-59-59----1000-01-01 00-00-00.log", szPath);
}

TEST(LogFilePath, RefusesNameThatDoesNotFit) {
    const SYSTEMTIME st = MakeTime(2024, 3, 5, 14, 7, 9);
    // "m----" + 2 * 19 + "----" + ".log" = 51 characters after the folder.
    const std::string fits(kLogPathSize - 1 - 51, 'f');
    char szPath[kLogPathSize];
    ASSERT_TRUE(FormatLogFilePath(szPath, fits.c_str(), "m", st, st));
    EXPECT_EQ(kLogPathSize - 1, std::strlen(szPath));

    const std::string tooLong = fits + "f";
    // One character more fails and leaves the buffer empty rather than partly written.
    EXPECT_FALSE(FormatLogFilePath(szPath, tooLong.c_str(), "m", st, st));
    EXPECT_STREQ("", szPath);
}

// The log folder is joined with the separator the host's folder uses: on
// Windows that is '\', the only one a path starting "\\?\" takes, and '/'
// only for a folder written with '/'. POSIX joins with '/' alone.
TEST(LogFolderPath, JoinedWithTheHostFoldersSeparator) {
    struct Row {
        const char* appDirectory;
        const char* hostName;
        const char* posix;
        const char* windows;
    };
    // Each row gives the POSIX and the Windows result; the last folder holds multibyte characters
    // that are copied byte for byte.
    const Row rows[] = {
        {"/opt/viewer/bin/", "viewer", "/opt/viewer/bin/Log/viewer/", "/opt/viewer/bin/Log/viewer/"},
        {"C:\\Players\\Viewer\\", "Viewer", "C:\\Players\\Viewer\\Log/Viewer/", "C:\\Players\\Viewer\\Log\\Viewer\\"},
        {"\\\\?\\C:\\Players\\", "Viewer", "\\\\?\\C:\\Players\\Log/Viewer/", "\\\\?\\C:\\Players\\Log\\Viewer\\"},
        {"D:\\\xE6\x92\xAD\xE6\x94\xBE\xE5\x99\xA8\\", "host", "D:\\\xE6\x92\xAD\xE6\x94\xBE\xE5\x99\xA8\\Log/host/",
         "D:\\\xE6\x92\xAD\xE6\x94\xBE\xE5\x99\xA8\\Log\\host\\"},
    };
    for (const Row& row : rows) {
        char szPath[kLogPathSize];
        ASSERT_TRUE(FormatLogFolderPath(szPath, row.appDirectory, row.hostName)) << row.appDirectory;
        // Picks the column for this build: on POSIX the pieces are joined with '/' even after a
        // folder written with '\'.
        EXPECT_STREQ(platform::BackslashIsSystemSeparator() ? row.windows : row.posix, szPath);
    }
}

TEST(LogFolderPath, NoFolderWithoutTheHostsOrBeyondTheBound) {
    // Starts as "x" so the check shows that the failing call clears the buffer.
    char szPath[kLogPathSize] = "x";
    EXPECT_FALSE(FormatLogFolderPath(szPath, "", "viewer")) << "no host folder: the log would land anywhere";
    EXPECT_STREQ("", szPath);
    // "Log/" + "viewer/" is 11 characters after the folder.
    const std::string fits = std::string(kLogPathSize - 1 - 11 - 1, 'f') + "/";
    // fits is kLogPathSize - 12 characters ending in '/', so adding "Log/viewer/" makes
    // kLogPathSize - 1; one 'f' more must fail and empty the buffer.
    ASSERT_TRUE(FormatLogFolderPath(szPath, fits.c_str(), "viewer"));
    EXPECT_EQ(kLogPathSize - 1, std::strlen(szPath));
    EXPECT_FALSE(FormatLogFolderPath(szPath, ("f" + fits).c_str(), "viewer"));
    EXPECT_STREQ("", szPath);
}

// Milliseconds take four digits with leading zeros: 42 becomes 0042.
TEST(LineStamp, ShowsFourDigitMilliseconds) {
    struct Row {
        int milliseconds;
        const char* expected;
    };
    for (const Row& row : {Row{42, "2024-03-05 14:07:09 0042"}, Row{999, "2024-03-05 14:07:09 0999"},
                           Row{0, "2024-03-05 14:07:09 0000"}}) {
        char szStamp[kLogStampSize];
        FormatLineStamp(szStamp, MakeTime(2024, 3, 5, 14, 7, 9, row.milliseconds));
        EXPECT_STREQ(row.expected, szStamp);
    }
}

TEST(LineStamp, CutsFieldsOutOfRangeWithinBuffer) {
    char szStamp[kLogStampSize];
    std::memset(szStamp, 'z', sizeof(szStamp));
    // Every field at 65535 is wider than its column; the stamp is cut to fill the buffer,
    // kLogStampSize - 1 characters and a terminator.
    FormatLineStamp(szStamp, MakeTime(65535, 65535, 65535, 65535, 65535, 65535, 65535));
    EXPECT_EQ(kLogStampSize - 1, strnlen(szStamp, sizeof(szStamp)));
}

// The id is right-aligned in five columns; a longer id such as 123456 widens the field instead of
// being cut.
TEST(LogLine, PadsThreadIdToFiveColumns) {
    struct Row {
        int threadId;
        const char* expected;
    };
    for (const Row& row : {Row{5120, "2024-03-05 14:07:09 0042 [ 5120] ZAZAVO_FEGetWaveFormat\r\n"},
                           Row{36, "2024-03-05 14:07:09 0042 [   36] ZAZAVO_FEGetWaveFormat\r\n"},
                           Row{123456, "2024-03-05 14:07:09 0042 [ 123456] ZAZAVO_FEGetWaveFormat\r\n"}}) {
        char szLine[kLogLineSize];
        const size_t nLength =
            FormatLogLine(szLine, "2024-03-05 14:07:09 0042", row.threadId, "ZAZAVO_FEGetWaveFormat");
        EXPECT_STREQ(row.expected, szLine);
        EXPECT_EQ(std::strlen(row.expected), nLength);
    }
}

// The message is copied, not used as a format, so %d, %s and %n appear as written.
TEST(LogLine, WritesPercentSignsOfMessageLiterally) {
    char szLine[kLogLineSize];
    FormatLogLine(szLine, "S", 1, "100% %d %s %n");
    EXPECT_STREQ("S [    1] 100% %d %s %n\r\n", szLine);
}

// Stamp, " [", five columns of thread id and "] " take 33 characters; CR LF
// two more; the buffer holds 10,239 characters and the terminator.
constexpr size_t kPrefixLength = 33;
// The largest message kept whole: kLogLineSize - 1, less the 33-character prefix and the 2 of CR
// LF.
constexpr size_t kLongestMessage = kLogLineSize - 1 - kPrefixLength - 2;

TEST(LogLine, KeepsLongestMessageWhole) {
    const std::string message(kLongestMessage, 'x');
    char szLine[kLogLineSize];
    const size_t nLength = FormatLogLine(szLine, "2024-03-05 14:07:09 0042", 5120, message.c_str());
    EXPECT_EQ(kLogLineSize - 1, nLength);
    EXPECT_EQ(std::string("2024-03-05 14:07:09 0042 [ 5120] ") + message + "\r\n", szLine);
}

TEST(LogLine, CutsLongerMessageAndKeepsLineEnd) {
    // One, two and far more characters over: each is cut back to kLongestMessage, so CR LF still
    // ends the line.
    for (const size_t nMessageLength : {kLongestMessage + 1, kLongestMessage + 2, size_t{20000}}) {
        const std::string message(nMessageLength, 'x');
        char szLine[kLogLineSize];
        const size_t nLength = FormatLogLine(szLine, "2024-03-05 14:07:09 0042", 5120, message.c_str());
        ASSERT_EQ(kLogLineSize - 1, nLength);
        EXPECT_EQ(nLength, std::strlen(szLine));
        EXPECT_EQ(std::string("2024-03-05 14:07:09 0042 [ 5120] ") + std::string(kLongestMessage, 'x') + "\r\n",
                  szLine);
    }
}

// A file name is logged as the host passed it; whatever it holds, one call
// writes one line.
TEST(LogLine, EscapesControlCharactersSoOneMessageIsOneLine) {
    struct Row {
        std::string message;
        const char* expected;
    };
    // A CR LF inside a file name would otherwise start what reads as a second entry; tab becomes
    // \t, other control bytes and DEL become \x with two hex digits.
    const Row rows[] = {
        {"file name=/d/a.flv\r\n2024-03-05 14:07:09 0042 [ 1] forged",
         "file name=/d/a.flv\\r\\n2024-03-05 14:07:09 0042 [ 1] forged"},
        {"tab\there", "tab\\there"},
        {std::string("bell\a esc\x1B del\x7F unit\x1F"), "bell\\x07 esc\\x1B del\\x7F unit\\x1F"},
        {"C:\\disk\\02_1.flv \xC3\xA9 ~", "C:\\disk\\02_1.flv \xC3\xA9 ~"},  // backslashes and high bytes stay
    };
    for (const Row& row : rows) {
        char szLine[kLogLineSize];
        const size_t nLength = FormatLogLine(szLine, "S", 1, row.message.c_str());
        const std::string expected = std::string("S [    1] ") + row.expected + "\r\n";
        EXPECT_EQ(expected, szLine);
        EXPECT_EQ(expected.size(), nLength);
    }
}

// Escapes are never cut in two at the end of an over-long line.
TEST(LogLine, CutsLongMessageOfControlCharactersBetweenEscapes) {
    // Shifting the message by 0 to 3 plain characters moves where the cut falls against the
    // four-character \x01 escapes.
    for (size_t nShift = 0; nShift < 4; ++nShift) {
        // kLogLineSize control bytes escape to four times that, well past the bound, so every
        // shift is cut.
        const std::string message = std::string(nShift, 'x') + std::string(kLogLineSize, '\x01');
        char szLine[kLogLineSize];
        const size_t nLength = FormatLogLine(szLine, "2024-03-05 14:07:09 0042", 5120, message.c_str());
        ASSERT_EQ(nLength, std::strlen(szLine));
        EXPECT_LE(nLength, kLogLineSize - 1);
        const std::string line(szLine);
        ASSERT_GE(line.size(), kPrefixLength + 2);
        EXPECT_EQ("\r\n", line.substr(line.size() - 2));
        // The escaped part after the prefix and the shift's x's must hold only whole \x01 escapes,
        // hence a multiple of four.
        const std::string text = line.substr(kPrefixLength + nShift, line.size() - kPrefixLength - nShift - 2);
        EXPECT_EQ(0u, text.size() % 4) << "whole escapes only";
        EXPECT_EQ(std::string::npos, text.find_first_not_of("\\x01"));
        // The only '\n' is the last character, so the escaped bytes added no line end.
        EXPECT_EQ(line.size() - 1, line.find('\n')) << "the line end is the only one";
    }
}

}  // namespace
