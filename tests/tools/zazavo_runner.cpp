/*
 * Starts zazavo, or any program found on PATH, as a child process with posix_spawnp. The child's
 * standard input comes from a file and its output and error go into files in a scratch folder;
 * after the child ends they are read back into a RunResult. The child gets this process's
 * environment without any ZAZAVO_LIBRARY entry, followed by the caller's extra entries. SampleDisk
 * has zazavo write the sample disk once per process, under a name holding this process's id, and
 * then renames it into place.
 */
#include "zazavo_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Every inherited ZAZAVO_LIBRARY entry is dropped (rfind at position 0 is a prefix test), so the
// child sees one only when extra names it; extra entries go after the inherited ones.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::string(*entry).rfind("ZAZAVO_LIBRARY=", 0) != 0) environment.emplace_back(*entry);
    }
    environment.insert(environment.end(), extra.begin(), extra.end());
    return environment;
}

// The pointers point into the strings, so strings must outlive them and must not change size while
// they are in use. The closing nullptr ends the list as argv and envp require.
std::vector<char*> PointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Runs the program with standard input, output and error in files.
RunResult Spawn(std::vector<std::string> arguments, std::vector<std::string> environment, const std::string& input) {
    TempDir scratch;
    const std::string inPath = scratch / "in", outPath = scratch / "out", errPath = scratch / "err";
    // The temporary stream is closed at the end of this statement, so the whole input is in the
    // file before the child starts.
    std::ofstream(inPath, std::ios::binary) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions run in the child before the program starts, putting the three files on
    // descriptors 0, 1 and 2; out and err are created empty, readable and writable by the owner
    // only.
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv = PointersTo(arguments);
    std::vector<char*> envp = PointersTo(environment);
    pid_t pid = 0;
    RunResult result;
    // A non-zero answer means no child was started: status stays -1 and err names the program.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.err = "cannot start " + arguments[0];
        return result;
    }
    int status = 0;
    // When waitpid fails, status stays -1. A child killed by a signal reports 128 plus its number,
    // so SIGKILL (9) gives 137.
    if (waitpid(pid, &status, 0) == pid) {
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // The files are read only after the child has ended, so its output is complete.
    result.out = ReadAll(outPath);
    result.err = ReadAll(errPath);
    return result;
}

std::string MakeSampleDisk() {
    const std::string disk = ZAZAVO_SAMPLE_DISK;
    if (!fs::exists(disk)) {
        // A name holding this process's id keeps concurrent test programs from writing into the
        // same folder.
        const std::string part = disk + ".part" + std::to_string(getpid());
        const RunResult made = RunZazavo({"sample", part});
        if (made.status != 0) throw std::runtime_error("zazavo sample failed: " + made.err);
        std::error_code ignored;
        fs::rename(part, disk, ignored);  // another test program may have been first
        // This clears the part folder when the rename did not move it, so a loser of the race
        // leaves nothing behind.
        fs::remove_all(part, ignored);
    }
    return disk + "/";
}

}  // namespace

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

RunResult RunZazavo(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    std::vector<std::string> command = {ZAZAVO_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return Spawn(command, ChildEnvironment(environment), std::string());
}

RunResult RunProgram(const std::vector<std::string>& arguments, const std::string& input) {
    return Spawn(arguments, ChildEnvironment({}), input);
}

const std::string& SampleDisk() {
    // A function-local static is built once, on first use, with thread-safe initialisation; if
    // MakeSampleDisk throws, the next call tries again.
    static const std::string disk = MakeSampleDisk();
    return disk;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // getline drops each '\n' and still keeps a last line that has no line end; a '\r' stays in
    // the line; empty text gives no lines.
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}
