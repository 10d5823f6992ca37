// Regular files opened for reading, and the identity of the file a path
// names. Opening never waits: a FIFO without a writer, a device or a socket
// named like a recording is refused, not opened and read.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace platform {

namespace {

FileIdentity IdentityOf(const struct stat& status) {
    const int64_t nLastWrite =
        static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + static_cast<int64_t>(status.st_mtim.tv_nsec);
    return FileIdentity{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
                        static_cast<int64_t>(status.st_size), nLastWrite};
}

}  // namespace

std::optional<FileIdentity> ReadFileIdentity(const char* path) {
    if (path == nullptr || path[0] == '\0') return std::nullopt;
    struct stat status {};
    if (stat(NativePath(path).c_str(), &status) != 0) return std::nullopt;
    return IdentityOf(status);
}

ReadOnlyFile::~ReadOnlyFile() { Close(); }

bool ReadOnlyFile::Open(const char* path) {
    Close();
    if (path == nullptr || path[0] == '\0') return false;
    const std::string native = NativePath(path);
    // Looked at first, so that a special file is not even opened (opening
    // some devices has effects of its own) ...
    struct stat status {};
    if (stat(native.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    // ... and again once open, because the name may have changed in between.
    // O_NONBLOCK keeps the open itself from waiting (a FIFO for a writer, a
    // terminal for a carrier); O_NOCTTY keeps a terminal from becoming ours.
    const int fd = open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    // Of the flags that F_SETFL changes, only O_NONBLOCK was set: clearing
    // them all leaves a file that reads as usual.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
        close(fd);
        return false;
    }
    handle_ = fd;
    sizeAtOpen_ = static_cast<int64_t>(status.st_size);
    identityAtOpen_ = IdentityOf(status);
    return true;
}

void ReadOnlyFile::Close() {
    if (handle_ != kNoHandle) close(static_cast<int>(handle_));
    handle_ = kNoHandle;
    sizeAtOpen_ = -1;
    identityAtOpen_ = FileIdentity{};
}

int64_t ReadOnlyFile::ReadAt(int64_t offset, void* data, size_t length) {
    if (handle_ == kNoHandle || offset < 0 || (data == nullptr && length > 0)) return -1;
    for (;;) {
        const ssize_t count = pread(static_cast<int>(handle_), data, length, static_cast<off_t>(offset));
        if (count < 0 && errno == EINTR) continue;
        return count < 0 ? -1 : static_cast<int64_t>(count);
    }
}

}  // namespace platform
