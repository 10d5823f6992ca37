// Log files that several processes append to and prune. Every writer holds a
// shared advisory lock (flock) on its open file; the pruning deletes a file
// only while it holds the exclusive lock, so it never takes a file from
// under a running writer.
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace platform {

namespace {

// A pruner holds its lock only between two system calls, so a writer that
// met it tries again at once; the bound keeps a foreign lock from holding
// the writer for ever.
constexpr int kLockAttempts = 100;

// True when path still names the file open as fd: a pruner may have
// deleted it between the open and the lock.
bool StillNamed(int fd, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    if (fstat(fd, &opened) != 0 || stat(path.c_str(), &named) != 0) return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Opens and locks for writing: the descriptor, -1 when the file cannot be
// opened, -2 when another attempt is worth it.
int OpenLocked(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    // A file system without flock is written unlocked rather than not at all.
    const bool bLocked = flock(fd, LOCK_SH | LOCK_NB) == 0;
    if ((bLocked || errno != EWOULDBLOCK) && StillNamed(fd, path)) return fd;
    close(fd);
    return -2;
}

}  // namespace

AppendFile::~AppendFile() { Close(); }

bool AppendFile::Open(const char* path) {
    Close();
    if (path == nullptr || path[0] == '\0') return false;
    const std::string native = NativePath(path);
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        const int fd = OpenLocked(native);
        if (fd == -1) return false;
        if (fd >= 0) {
            handle_ = fd;
            return true;
        }
        sched_yield();
    }
    return false;
}

void AppendFile::Close() {
    if (handle_ != kNoHandle) close(static_cast<int>(handle_));
    handle_ = kNoHandle;
}

uint64_t AppendFile::Size() const {
    struct stat status {};
    if (handle_ == kNoHandle || fstat(static_cast<int>(handle_), &status) != 0) return 0;
    return static_cast<uint64_t>(status.st_size);
}

// One write: with O_APPEND the kernel places it at the end in the same step,
// so no other writer's line can land in between or on top of it.
bool AppendFile::Append(const char* data, size_t length) {
    if (handle_ == kNoHandle || (data == nullptr && length > 0)) return false;
    ssize_t written = 0;
    do {
        written = write(static_cast<int>(handle_), data, length);
    } while (written < 0 && errno == EINTR);
    return written >= 0 && static_cast<size_t>(written) == length;
}

bool RemoveFileUnlessHeld(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    const std::string native = NativePath(path);
    // O_NOFOLLOW: a link is removed as itself; O_NONBLOCK: a FIFO does not wait.
    const int fd = open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // A link, or a file this process may not read: no writer of ours holds it.
    if (fd < 0) return unlink(native.c_str()) == 0;
    const bool bHeld = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    const bool bRemoved = !bHeld && StillNamed(fd, native) && unlink(native.c_str()) == 0;
    close(fd);
    return bRemoved;
}

}  // namespace platform
