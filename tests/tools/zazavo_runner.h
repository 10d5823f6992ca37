// Runs the zazavo program and the tools that read its output back.
#pragma once

#include <string>
#include <vector>

struct RunResult {
    int status = -1;  // exit status; 128 + signal when killed
    std::string out;
    std::string err;
};

// Runs zazavo with the arguments. ZAZAVO_LIBRARY is removed from the
// environment unless given in environment ("NAME=value" entries).
RunResult RunZazavo(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});

// Runs any program found on PATH.
RunResult RunProgram(const std::vector<std::string>& arguments, const std::string& input = std::string());

// The sample disk's root folder, ending in '/'; written on first use when
// the test run has not written it already.
const std::string& SampleDisk();

// The whole of a file; "" when it cannot be read.
std::string ReadAll(const std::string& path);

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);
