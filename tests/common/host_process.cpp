#include "common/host_process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

extern char** environ;

namespace fs = std::filesystem;

int RunTestInHostCopy(const std::string& directory, const std::string& testName,
                      const std::vector<std::string>& extraEnvironment, const std::string& hostName) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path host = fs::path(directory) / hostName;
    std::error_code error;
    fs::copy_file(self, host, fs::copy_options::overwrite_existing, error);
    if (error) return -1;

    std::vector<std::string> arguments = {host.string(), "--gtest_also_run_disabled_tests",
                                          "--gtest_filter=" + testName};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawn(&pid, host.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
