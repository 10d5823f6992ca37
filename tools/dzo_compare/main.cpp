// dzo_compare: holds the library against FFmpeg's own view of recordings.
//
//   dzo_compare [--step-seconds N] [--reference FILE] PATH...
//
// PATH is a recording or a folder of them (its regular files, by name).
// Each file is compared in a child process, so that a crash or a call that
// hangs (ended by the watchdog) fails that file and the run goes on. Prints
// one line per check: PASS, FAIL or SKIP, the check, the file and the
// numbers. Exit status 1 when any check failed, 2 on bad usage.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dzo_compare/comparison.h"

namespace {

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> FilesOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    if (!S_ISDIR(st.st_mode)) return {path};
    std::vector<std::string> files;
    if (DIR* dir = opendir(path.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.empty() || name[0] == '.') continue;
            const std::string full = path + (path.back() == '/' ? "" : "/") + name;
            if (IsRegularFile(full)) files.push_back(full);
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

int Usage() {
    std::fprintf(stderr, "usage: dzo_compare [--step-seconds N] [--reference FILE] PATH...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    CompareOptions options;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--step-seconds" && i + 1 < argc) {
            const int seconds = std::atoi(argv[++i]);
            if (seconds < 1) return Usage();
            options.nStepSeconds = static_cast<unsigned>(seconds);
        } else if (arg == "--reference" && i + 1 < argc) {
            options.referencePath = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else {
            const std::vector<std::string> found = FilesOf(arg);
            if (found.empty()) std::fprintf(stderr, "dzo_compare: no recording at %s\n", arg.c_str());
            files.insert(files.end(), found.begin(), found.end());
        }
    }
    if (files.empty()) return Usage();

    int failedFiles = 0;
    for (const std::string& file : files) {
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid < 0) {
            std::perror("fork");
            return 1;
        }
        if (pid == 0) {
            const int failures = CompareFile(file, options);
            std::fflush(stdout);
            _exit(failures == 0 ? 0 : 1);
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
        }
        if (WIFSIGNALED(status)) {
            std::printf("FAIL %-16s %s  the comparison ended with signal %d\n", "crash", file.c_str(),
                        WTERMSIG(status));
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failedFiles;
    }
    std::printf("dzo_compare: %d of %zu files with a failed check\n", failedFiles, files.size());
    return failedFiles == 0 ? 0 : 1;
}
