// Runs the Linux tools the tests use (ffmpeg above all) from a test program
// of either build: a shell command line, as std::system takes it.
#pragma once

#include <string>

// Runs command with the POSIX shell and answers its exit status (0 for
// success), as std::system does on Linux. In the Windows build, run under
// Wine, every Windows path in the command ("C:\...", "Z:/...", quoted with '
// or ending at white space) is first turned into the Unix path Wine maps it
// to, and the command runs in the Linux shell of the machine.
int RunShellCommand(const std::string& command);

// Full path of the running test program.
std::string SelfExecutablePath();

// Id of the running process.
long CurrentProcessId();
