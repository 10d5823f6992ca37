// The subcommands. Each prints to out (lines or, with --json, one JSON
// document), reports errors on err, and answers the exit status.
#pragma once

#include <ostream>
#include <string>

#include "zazavo/arguments.h"
#include "zazavo/library.h"

struct Context {
    const ZazavoApi* api;  // null for the commands that do not use the library
    const CommandLine& line;
    std::ostream& out;
    std::ostream& err;
};

// Prints "zazavo: message" on err and answers the failure status 1.
int Fail(const Context& context, const std::string& message);

// What a path names on disk, for clear errors before the library is asked.
enum class PathKind { kMissing, kFile, kFolder, kOther };
PathKind KindOf(const std::string& path);

int RunDays(const Context& context);
int RunFiles(const Context& context);
int RunEvents(const Context& context);
int RunMatch(const Context& context);
int RunCheck(const Context& context);
int RunInfo(const Context& context);
int RunKeys(const Context& context);
int RunPlay(const Context& context);
int RunReport(const Context& context);
int RunExport(const Context& context);
int RunSample(const Context& context);

// A reader handle that is closed when it goes.
class Recording {
public:
    Recording(const ZazavoApi& api, ZAZAVO_HANDLE handle) : api_(api), handle_(handle) {}
    ~Recording() { api_.FECloseFile(handle_); }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
    ZAZAVO_HANDLE get() const { return handle_; }

private:
    const ZazavoApi& api_;
    ZAZAVO_HANDLE handle_;
};

// Opens path through the library as a player does (channel 0); on failure
// prints why and answers false.
bool OpenRecording(const Context& context, const std::string& path, ZAZAVO_HANDLE* handle);
