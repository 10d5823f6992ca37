/*
 * Creates the non-regular files that tests point readers at, along with a watchdog that ends the
 * process when a call hangs. SpecialCases lists each SpecialKind with a name for messages.
 * SpecialFiles::Make creates one file at a given path. The SpecialFiles object owns a pipe opened
 * at construction, and a /proc/self/fd link points at the pipe's read end, so that link leads to
 * an open, empty pipe for as long as the object lives. Watchdog starts a waiting thread on
 * construction; its destructor sets a flag, wakes the thread and joins it.
 */
#include "common/special_files.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

const std::vector<SpecialCase>& SpecialCases() {
    static const std::vector<SpecialCase> s_cases = {
        {SpecialKind::kFifo, "FIFO"},
        {SpecialKind::kSocket, "socket"},
        {SpecialKind::kFolder, "folder"},
        {SpecialKind::kDeviceLink, "link to /dev/zero"},
        {SpecialKind::kNullLink, "link to /dev/null"},
        {SpecialKind::kIdlePipeLink, "link to an idle pipe"},
        {SpecialKind::kDanglingLink, "dangling link"},
        {SpecialKind::kEmptyFile, "empty file"},
    };
    return s_cases;
}

SpecialFiles::SpecialFiles() {
    // On failure both ends become -1, so Make refuses kIdlePipeLink and the destructor closes
    // nothing.
    if (pipe(pipe_) != 0) pipe_[0] = pipe_[1] = -1;
}

SpecialFiles::~SpecialFiles() {
    for (int fd : pipe_) {
        if (fd >= 0) close(fd);
    }
}

bool SpecialFiles::Make(SpecialKind kind, const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    switch (kind) {
        case SpecialKind::kFifo:
            return mkfifo(path.c_str(), 0600) == 0;
        case SpecialKind::kSocket: {
            sockaddr_un address{};
            // sun_path must hold the path plus its terminating zero, so a path of sizeof(sun_path)
            // characters or more is refused.
            if (path.size() >= sizeof(address.sun_path)) return false;
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0) return false;
            // The socket file stays after the socket is closed.
            const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
            close(fd);
            return bound;
        }
        case SpecialKind::kFolder:
            // create_directory answers false when the folder already exists, so Make fails in that
            // case too.
            return fs::create_directory(path, error);
        case SpecialKind::kDeviceLink:
            fs::create_symlink("/dev/zero", path, error);
            return !error;
        case SpecialKind::kNullLink:
            fs::create_symlink("/dev/null", path, error);
            return !error;
        case SpecialKind::kIdlePipeLink:
            if (pipe_[0] < 0) return false;
            // The link names the read end by its descriptor number in this process. The write end
            // stays open and nothing writes to it, so a read through the link blocks instead of
            // reaching end of file.
            fs::create_symlink("/proc/self/fd/" + std::to_string(pipe_[0]), path, error);
            return !error;
        case SpecialKind::kDanglingLink:
            // The target is path plus .nowhere, which this code never creates.
            fs::create_symlink(path + ".nowhere", path, error);
            return !error;
        case SpecialKind::kEmptyFile: {
            FILE* file = std::fopen(path.c_str(), "wb");
            if (file == nullptr) return false;
            std::fclose(file);
            return true;
        }
    }
    return false;
}

struct Watchdog::State {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;
};

// The lambda captures the State pointer, not this. The State lives until the destructor has joined
// the thread.
Watchdog::Watchdog(const std::string& what, int milliseconds) : state_(new State) {
    State* state = state_;
    state->thread = std::thread([state, what, milliseconds] {
        std::unique_lock<std::mutex> guard(state->lock);
        // The predicate is checked before waiting, so a finished flag set before the wait began
        // still returns at once. The result is true only when finished was set.
        if (state->done.wait_for(guard, std::chrono::milliseconds(milliseconds), [state] { return state->finished; })) {
            return;
        }
        std::fprintf(stderr, "\nWATCHDOG: %s did not answer within %d ms\n", what.c_str(), milliseconds);
        std::fflush(stderr);
        // _exit ends the process at once, without running destructors or atexit handlers. Exit
        // status 3 marks the timeout.
        _exit(3);
    });
}

Watchdog::~Watchdog() {
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        // The flag is set under the lock, so the waiting thread cannot miss it between checking
        // the predicate and going to sleep.
        state_->finished = true;
    }
    state_->done.notify_all();
    state_->thread.join();
    delete state_;
}
