/*
 * Copies the running test executable into a given folder, runs one named test in the copy as a
 * child process with extra environment entries, waits for it and answers its exit status. The
 * Windows build assembles a NUL-separated environment block and calls CreateProcessA. The other
 * build copies its own image through /proc/self/exe and uses posix_spawn and waitpid, and it can
 * also run several copies side by side.
 */
#include "common/host_process.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>

#include "common/shell_command.h"

namespace fs = std::filesystem;

#if defined(_WIN32)

// The copy is an .exe (Windows starts nothing else); its environment is this
// process's with the extra entries added, and it inherits no handles.
int RunTestInHostCopy(const std::string& directory, const std::string& testName,
                      const std::vector<std::string>& extraEnvironment, const std::string& hostName) {
    const fs::path host = fs::path(directory) / (hostName + ".exe");
    std::error_code error;
    // An earlier copy of the same name is replaced; any copy error answers -1 before a child is
    // tried.
    fs::copy_file(SelfExecutablePath(), host, fs::copy_options::overwrite_existing, error);
    if (error) return -1;

    // The quoted program path comes first, as argv[0]. The filter picks the one test, and the
    // extra flag lets it run even though its name marks it disabled.
    std::string command = "\"" + host.string() + "\" --gtest_also_run_disabled_tests --gtest_filter=" + testName;
    std::string block;
    if (char* strings = GetEnvironmentStringsA()) {
        // The inherited block is a run of NUL-terminated entries ended by an empty one, and each
        // entry is copied with its terminator.
        for (const char* entry = strings; *entry != '\0'; entry += std::char_traits<char>::length(entry) + 1) {
            block.append(entry);
            block.push_back('\0');
        }
        FreeEnvironmentStringsA(strings);
    }
    for (const std::string& entry : extraEnvironment) {
        block.append(entry);
        block.push_back('\0');
    }
    // This second NUL ends the block after the last entry's own terminator.
    block.push_back('\0');

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The command line is passed as a writable buffer because CreateProcessA may change it in
    // place; handle inheritance is off.
    if (!CreateProcessA(host.string().c_str(), command.data(), nullptr, nullptr, FALSE, 0, block.data(), nullptr,
                        &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    // Both handles that CreateProcessA returned are closed once the status has been read.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

#else

extern char** environ;

namespace {

bool CopySelfTo(const fs::path& host) {
    std::error_code error;
    fs::copy_file(fs::read_symlink("/proc/self/exe"), host, fs::copy_options::overwrite_existing, error);
    return !error;
}

// The child's id, or -1 when it could not be started.
pid_t StartTest(const fs::path& host, const std::string& testName, const std::vector<std::string>& extraEnvironment) {
    // argv[0] is the copy's path, followed by the same flags as the Windows command line.
    std::vector<std::string> arguments = {host.string(), "--gtest_also_run_disabled_tests",
                                          "--gtest_filter=" + testName};
    std::vector<char*> argv;
    // These pointers point into arguments, which outlives the posix_spawn call below.
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    // Extra entries follow the inherited ones, so a name that is already set is listed twice.
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn answers an error number instead of setting errno; any nonzero answer becomes -1.
    if (posix_spawn(&pid, host.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

int WaitForTest(pid_t pid) {
    int status = 0;
    // A pid of -1 from a failed start passes through as -1 with no wait.
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    // A child ended by a signal answers 128 plus the signal number, as shells report it, so a
    // crash never reads as 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int RunTestInHostCopy(const std::string& directory, const std::string& testName,
                      const std::vector<std::string>& extraEnvironment, const std::string& hostName) {
    const fs::path host = fs::path(directory) / hostName;
    if (!CopySelfTo(host)) return -1;
    return WaitForTest(StartTest(host, testName, extraEnvironment));
}

std::vector<int> RunTestsInHostCopies(const std::string& directory, const std::vector<HostRun>& runs) {
    std::vector<int> statuses(runs.size(), -1);
    for (const HostRun& run : runs) {
        // If any copy fails, no child is started and every status stays -1.
        if (!CopySelfTo(fs::path(directory) / run.hostName)) return statuses;
    }
    std::vector<pid_t> children;
    for (const HostRun& run : runs)
        children.push_back(StartTest(fs::path(directory) / run.hostName, run.testName, run.extraEnvironment));
    // The children run at the same time but are waited for in the order given; a child that failed
    // to start answers -1 here.
    for (size_t i = 0; i < runs.size(); ++i) statuses[i] = WaitForTest(children[i]);
    return statuses;
}

#endif
