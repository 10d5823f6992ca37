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
