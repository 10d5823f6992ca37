// The command line: zazavo [--library PATH] COMMAND OPERANDS [--json] [--verbose] [options].
#pragma once

#include <map>
#include <string>
#include <vector>

struct CommandLine {
    std::string command;
    std::vector<std::string> operands;
    // Options with a value (--video OUT or --video=OUT), by name without "--";
    // a command's flag (--quick) with an empty value.
    std::map<std::string, std::string> values;
    bool json = false;
    bool verbose = false;  // FFmpeg's messages on standard error too
    bool help = false;
    bool version = false;
};

// Splits argv into a CommandLine; false with a message when an option is
// unknown or lacks its value.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine* line, std::string* error);

// A folder argument ends in a separator, as the library expects.
std::string WithTrailingSeparator(const std::string& folder);

// Parses a whole non-negative decimal number; false for anything else.
bool ParseCount(const std::string& text, unsigned long long* value);
