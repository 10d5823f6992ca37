// Files that are no regular files, named like recordings: what a host may
// pass by mistake or a hostile disk may hold. Opening any of them must be
// refused at once, never waited on.
#pragma once

#include <string>
#include <vector>

enum class SpecialKind {
    kFifo,          // a named pipe no one writes to
    kSocket,        // a bound local socket
    kFolder,        // a folder with a recording's name
    kDeviceLink,    // a link to /dev/zero, which reads forever
    kNullLink,      // a link to /dev/null
    kIdlePipeLink,  // a link to a pipe that stays open and empty (like /dev/stdin of an idle host)
    kDanglingLink,  // a link to nothing
    kEmptyFile,     // a regular file of 0 bytes
};

struct SpecialCase {
    SpecialKind kind;
    const char* name;
};

// Every kind, with a name for messages.
const std::vector<SpecialCase>& SpecialCases();

// Keeps what the special files need alive (the idle pipe) and makes them.
class SpecialFiles {
public:
    SpecialFiles();
    ~SpecialFiles();
    SpecialFiles(const SpecialFiles&) = delete;
    SpecialFiles& operator=(const SpecialFiles&) = delete;

    // Makes a special file of that kind at path (its folder must exist);
    // false when the system refused.
    bool Make(SpecialKind kind, const std::string& path);

private:
    int pipe_[2] = {-1, -1};
};

// Runs fn and ends the whole process with a message when fn has not
// returned after the given milliseconds: a call that hangs fails the test
// instead of holding up the run.
class Watchdog {
public:
    Watchdog(const std::string& what, int milliseconds);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    struct State;
    State* state_;
};
