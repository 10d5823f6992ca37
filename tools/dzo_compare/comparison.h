// The comparison of one recording: the library's answers, through its
// exports as a host calls them, against FFmpeg's own view of the file. Each
// check prints one line as soon as it is decided, so that a step that hangs
// (ended by the watchdog) leaves the lines before it.
#pragma once

#include <string>

struct CompareOptions {
    // FFmpeg's view is read from this file instead (the same content without
    // the damage under test, e.g. before a run of zeros was appended).
    std::string referencePath;
    unsigned nStepSeconds = 10;  // time bound of one library call
};

// Runs every check on path, printing one line per check. Answers the number
// of failed checks. Ends the process (status 3) after printing a FAIL line
// when one library call overruns its bound.
int CompareFile(const std::string& path, const CompareOptions& options);
