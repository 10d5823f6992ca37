// Runs the library as a host program in another folder. The library reads
// "Player.ini" and "LOG.INI" beside the running executable, so tests that need
// them copy this test program into a temporary folder and run one of its
// tests there. Such child tests are named DISABLED_... so that the normal run
// skips them.
#pragma once

#include <string>
#include <vector>

// Copies the running test program to directory/hostName and runs the single
// test testName (e.g. "DISABLED_LogChild.WritesOneLine") in it, with
// extraEnvironment ("NAME=value") added. Answers the exit status (0 when the
// child test passed), or -1 when the child could not be started.
int RunTestInHostCopy(const std::string& directory, const std::string& testName,
                      const std::vector<std::string>& extraEnvironment = {}, const std::string& hostName = "host");

#if !defined(_WIN32)
// One child of RunTestsInHostCopies: the test it runs in directory/hostName.
struct HostRun {
    std::string hostName;
    std::string testName;
    std::vector<std::string> extraEnvironment;
};

// Runs several host copies at once: every copy is made before the first
// child starts (a child started while another copy is written would keep
// that file open for writing, and its own start would then fail), then all
// are started and waited for. Answers their exit statuses, in order (-1 for
// a child that could not be started).
std::vector<int> RunTestsInHostCopies(const std::string& directory, const std::vector<HostRun>& runs);
#endif
