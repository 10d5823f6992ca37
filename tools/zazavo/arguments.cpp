/*
 * Splits argv into a CommandLine. "--" ends option parsing and "-h" asks for help. Each other
 * argument starting with "--" goes to ParseOption. Of the remaining words, the first becomes the
 * command and the rest its operands, so options may come before or after the command. ParseCount
 * and WithTrailingSeparator are helpers for checking option values and folder operands.
 */
#include "zazavo/arguments.h"

#include <set>

namespace {

// Built once on first use; only these names may take a value.
const std::set<std::string>& OptionsWithValue() {
    static const std::set<std::string> options = {"library", "video",  "audio", "from", "to",
                                                  "seconds", "frames", "max",   "out"};
    return options;
}

// Handles one "--name" or "--name=value" at argv[*index]; false on error.
bool ParseOption(int argc, const char* const* argv, int* index, CommandLine* line, std::string* error) {
    // Skips the leading "--", which ParseCommandLine has already checked.
    std::string name = argv[*index] + 2;
    std::string value;
    // Only the first '=' splits, so "--out=a=b" gives the value "a=b".
    const size_t equals = name.find('=');
    const bool inlineValue = equals != std::string::npos;
    if (inlineValue) {
        value = name.substr(equals + 1);
        name.resize(equals);
    }
    if (name == "version" || name == "quick") {
        if (inlineValue) {
            *error = "--" + name + " takes no value";
            return false;
        }
        // A command's own flag is kept with an empty value, for the check of
        // which options the command takes.
        if (name == "version") line->version = true;
        if (name == "quick") line->values[name] = std::string();
        return true;
    }
    // Member pointers let one lookup set whichever bool the name stands for.
    const std::map<std::string, bool CommandLine::*> flags = {
        {"json", &CommandLine::json}, {"help", &CommandLine::help}, {"verbose", &CommandLine::verbose}};
    const auto flag = flags.find(name);
    if (flag != flags.end()) {
        if (inlineValue) {
            *error = "--" + name + " takes no value";
            return false;
        }
        line->*(flag->second) = true;
        return true;
    }
    if (OptionsWithValue().count(name) == 0) {
        *error = "unknown option --" + name;
        return false;
    }
    if (!inlineValue) {
        if (*index + 1 >= argc) {
            *error = "--" + name + " needs a value";
            return false;
        }
        // The next argument is taken as the value even when it begins with "--", and the loop's
        // index moves past it.
        value = argv[++*index];
    }
    // A repeated option keeps its last value.
    line->values[name] = value;
    return true;
}

}  // namespace

bool ParseCommandLine(int argc, const char* const* argv, CommandLine* line, std::string* error) {
    bool onlyOperands = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!onlyOperands && argument == "--") {
            onlyOperands = true;
        } else if (!onlyOperands && (argument == "-h")) {
            line->help = true;
        } else if (!onlyOperands && argument.size() > 2 && argument.compare(0, 2, "--") == 0) {
            if (!ParseOption(argc, argv, &i, line, error)) return false;
        } else if (line->command.empty()) {
            line->command = argument;
        } else {
            line->operands.push_back(argument);
        }
    }
    return true;
}

std::string WithTrailingSeparator(const std::string& folder) {
    // An empty folder stays empty rather than becoming "/".
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder;
    return folder + "/";
}

bool ParseCount(const std::string& text, unsigned long long* value) {
    // At most 18 digits keeps the value below 10^18, well inside unsigned long long, so the loop
    // cannot overflow; leading zeros are accepted.
    if (text.empty() || text.size() > 18) return false;
    unsigned long long result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + static_cast<unsigned long long>(c - '0');
    }
    *value = result;
    return true;
}
