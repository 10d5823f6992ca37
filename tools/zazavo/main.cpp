// zazavo: a command-line host of the duruzuruz_ova library. It sees the
// library exactly as a player does: through the public header and the
// exports of the shared library, loaded by path at run time.
#include <sys/stat.h>

#include <cstdlib>
#include <iostream>
#include <set>

#include "zazavo/commands.h"
#include "zazavo/stat_path.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Printed on standard output for help, and on standard error after every usage error; the closing
// paragraph is picked at compile time, and adjacent literals join into one string.
constexpr const char* kUsage =
    "usage: zazavo [--library PATH] COMMAND ARGUMENTS [--json] [--verbose]\n"
    "\n"
    "  days ROOT            the day folders (YYYY-MM-DD) under a recorder disk's root\n"
    "  files FOLDER         the groups of simultaneous recordings of a folder\n"
    "  events FOLDER        the alarm events of a \"PerAlarm\" tree\n"
    "  match FILE           the group that holds a recording\n"
    "  check NAME|FILE|FOLDER\n"
    "                       the name, file and folder checks and what each answered\n"
    "  info FILE            file information, video and audio parameters, wave format\n"
    "  play FILE [--video OUT.h264] [--audio OUT.wav] [--from TIME] [--frames N]\n"
    "                       reads the frames; writes the Annex B video and the PCM as WAV\n"
    "                       TIME: YYYY-MM-DD HH:MM:SS[.mmm] or seconds after the start\n"
    "  keys FILE [--max N]  steps through the key frames forward, then backward\n"
    "  report ROOT [--out FILE.html] [--quick]\n"
    "                       the disk as one HTML page: a timeline per day, one row per\n"
    "                       channel, alarm events, failing and encrypted recordings;\n"
    "                       --quick opens no recording (searches only: no durations);\n"
    "                       with --out, a picture of each recording in FILE_files/\n"
    "  export FILE|FOLDER --from TIME [--to TIME | --seconds N] --out CLIP.mp4\n"
    "                       a stretch of a recording, or of every channel of the group\n"
    "                       that holds TIME in a day folder, as one MP4 file: the video\n"
    "                       as recorded, the sound as AAC; it starts at the key frame at\n"
    "                       or before TIME and joins the channel's next recording\n"
    "  sample DIR           writes a sample recorder disk into DIR\n"
    "  --version            the version (zazavo's and the library's are one)\n"
    "\n"
    "--verbose also prints FFmpeg's own messages on standard error; without it\n"
    "they go only to the library's log (level 1 of LOG.INI).\n"
    "\n"
#if defined(_WIN32)
    "The library is --library PATH, else $ZAZAVO_LIBRARY, else duruzuruz_ova.dll\n"
    "beside this program, else the build tree's one beside this program's folder,\n"
    "else the one Windows finds.\n";
#else
    "The library is --library PATH, else $ZAZAVO_LIBRARY, else libduruzuruz_ova.so.1\n"
    "beside this program, else the build tree's one beside this program's folder,\n"
    "else the installed one.\n";
#endif

// One command's shape. operands is the exact count of plain arguments, and options holds the names
// besides --library that it accepts. usesLibrary false lets the command run with no library
// loaded; its Context then holds a null API.
struct CommandForm {
    const char* name;
    size_t operands;
    std::set<std::string> options;  // options with a value, and flags, that it takes
    bool usesLibrary;
    int (*run)(const Context&);
};

// main scans this list in order and runs the first entry whose name matches; only sample loads no
// library, so it works where the library is absent.
const CommandForm kCommands[] = {
    {"days", 1, {}, true, RunDays},
    {"files", 1, {}, true, RunFiles},
    {"events", 1, {}, true, RunEvents},
    {"match", 1, {}, true, RunMatch},
    {"check", 1, {}, true, RunCheck},
    {"info", 1, {}, true, RunInfo},
    {"play", 1, {"video", "audio", "from", "frames"}, true, RunPlay},
    {"keys", 1, {"max"}, true, RunKeys},
    {"report", 1, {"out", "quick"}, true, RunReport},
    {"export", 1, {"from", "to", "seconds", "out"}, true, RunExport},
    {"sample", 1, {}, false, RunSample},
};

// Status 2 sets a misused command line apart from status 1, which is a command that failed once it
// ran.
int UsageError(const std::string& message) {
    std::cerr << "zazavo: " << message << "\n" << kUsage;
    return 2;
}

// Checks the command line against the command's form; empty when it fits.
std::string MisuseOf(const CommandForm& form, const CommandLine& line) {
    // The operand count is checked before the options, so "info a b" answers "info takes 1
    // argument, not 2" whatever options it also carries.
    if (line.operands.size() != form.operands) {
        return std::string(form.name) + " takes " + std::to_string(form.operands) + " argument" +
               (form.operands == 1 ? "" : "s") + ", not " + std::to_string(line.operands.size());
    }
    // --library is allowed for every command; any other name must be in the form's set, else the
    // first stranger met is reported, as keys with --out gives "keys takes no option --out".
    for (const auto& [name, value] : line.values) {
        if (name != "library" && form.options.count(name) == 0) {
            return std::string(form.name) + " takes no option --" + name;
        }
    }
    return std::string();
}

// Order of choice: --library, then ZAZAVO_LIBRARY, then DefaultPath; an empty variable counts as
// unset.
std::string LibraryPath(const CommandLine& line) {
    const auto named = line.values.find("library");
    if (named != line.values.end()) return named->second;
    const char* fromEnvironment = std::getenv("ZAZAVO_LIBRARY");
    if (fromEnvironment != nullptr && *fromEnvironment != '\0') return fromEnvironment;
    return Library::DefaultPath();
}

}  // namespace

// Writes to the context's error stream rather than straight to std::cerr, and answers 1, the
// status of a command that ran and failed.
int Fail(const Context& context, const std::string& message) {
    context.err << "zazavo: " << message << "\n";
    return 1;
}

// Stats the path that StatPath gives for this platform. Any stat failure counts as missing, not
// only an absent path. What is neither a folder nor a regular file, such as a device, is kOther.
PathKind KindOf(const std::string& path) {
#if defined(_WIN32)
    const std::string bare = StatPath(path, true);
#else
    const std::string bare = StatPath(path, false);
#endif
    struct stat status {};
    if (stat(bare.c_str(), &status) != 0) return PathKind::kMissing;
    if (S_ISDIR(status.st_mode)) return PathKind::kFolder;
    if (S_ISREG(status.st_mode)) return PathKind::kFile;
    return PathKind::kOther;
}

int main(int argc, char** argv) {
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(argc, argv, &line, &error)) return UsageError(error);
    // Checked before the command is looked at, so --version prints and succeeds with any command
    // or none.
    if (line.version) {
        std::cout << "zazavo " << DZO_VERSION << "\n";
        return 0;
    }
    if (line.help || line.command == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (line.command.empty()) return UsageError("no command given");
    // The library sends FFmpeg's messages to FFmpeg's default output as well
    // when FFmpeg's level asks for verbose output.
    if (line.verbose) av_log_set_level(AV_LOG_VERBOSE);
    // The loop returns from inside, so only the first form with a matching name is ever run.
    for (const CommandForm& form : kCommands) {
        if (line.command != form.name) continue;
        const std::string misuse = MisuseOf(form, line);
        if (!misuse.empty()) return UsageError(misuse);
        // Declared outside the if so the library outlives form.run, keeping the API pointer in
        // context valid for the whole command.
        std::unique_ptr<Library> library;
        if (form.usesLibrary) {
            library = Library::Load(LibraryPath(line), &error);
            if (!library) {
                std::cerr << "zazavo: " << error << "\n";
                return 1;
            }
        }
        const Context context{library ? &library->api() : nullptr, line, std::cout, std::cerr};
        const int status = form.run(context);
        std::cout.flush();
        return status;
    }
    // Reached only when no form's name matched the command.
    return UsageError("unknown command '" + line.command + "'");
}
