/*
 * Gives each test a fresh folder under the system's temporary directory, plus helpers that create
 * files, zero-filled files of a given size, and folders inside it. On Windows the folder name
 * joins the process id, a counter and a random number, with up to 100 tries; elsewhere mkdtemp
 * picks the name. path_ ends in '/'. The destructor first gives the owner full rights on
 * everything inside, then removes it all, ignoring errors. SetLastWriteTime sets both the access
 * and last-write times from Unix seconds.
 */
#include "common/temp_dir.h"

#if defined(_WIN32)
#include <windows.h>

#include <atomic>
#include <random>
#else
#include <sys/stat.h>
#include <sys/time.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

#if defined(_WIN32)

// A name of random hex digits that no other folder has: creating it is the test.
TempDir::TempDir() {
    // The counter makes names differ within one process even if random_device repeats.
    // create_directory fails on a name that already exists, so a clash just moves on to the next
    // try.
    static std::atomic<unsigned> counter{0};
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "dzo-test-%lx-%x-%x", GetCurrentProcessId(), counter++, device());
        const fs::path folder = fs::temp_directory_path() / name;
        std::error_code error;
        if (fs::create_directory(folder, error) && !error) {
            path_ = folder.string() + "/";
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

#else

TempDir::TempDir() {
    // mkdtemp replaces the six X characters in place and creates the folder, so it needs a
    // writable, zero-terminated copy of the pattern.
    std::string pattern = (fs::temp_directory_path() / "dzo-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = std::string(buffer.data()) + "/";
}

#endif

TempDir::~TempDir() {
    std::error_code ignored;
    // Make everything removable again (tests take rights away).
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // owner_all is added, not set, so other rights stay. skip_permission_denied and the
        // ignored error code keep an unreadable folder from throwing in a destructor.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    // The iterator does not visit the top folder itself, so its rights are restored separately.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::string TempDir::WriteFile(const std::string& relative, const std::string& contents) const {
    const fs::path full = fs::path(path_) / relative;
    // No error code is passed here, so a failure to create a parent folder throws.
    fs::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << contents;
    return full.string();
}

std::string TempDir::MakeFileOfSize(const std::string& relative, size_t size) const {
    const fs::path full = fs::path(path_) / relative;
    fs::create_directories(full.parent_path());
    { std::ofstream(full, std::ios::binary); }
    fs::resize_file(full, size);
    return full.string();
}

std::string TempDir::MakeFolder(const std::string& relative) const {
    const fs::path full = fs::path(path_) / relative;
    fs::create_directories(full);
    std::string text = full.string();
    // A '/' is added only when missing; a relative such as "a/" already yields one.
    if (text.back() != '/') text += '/';
    return text;
}

#if defined(_WIN32)

// Folders are opened with backup semantics, so their times can be set too.
void SetLastWriteTime(const std::string& path, long long unixSeconds) {
    const HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    // FILETIME counts 100 ns units from an earlier epoch. The added constant is the Unix epoch in
    // that count, and each second adds 10000000.
    const unsigned long long count = static_cast<unsigned long long>(unixSeconds) * 10000000ULL + 116444736000000000ULL;
    FILETIME time;
    // The 64-bit count is split into its low and high 32-bit halves.
    time.dwLowDateTime = static_cast<DWORD>(count & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(count >> 32);
    SetFileTime(file, nullptr, &time, &time);
    CloseHandle(file);
}

#else

void SetLastWriteTime(const std::string& path, long long unixSeconds) {
    // utimes takes the access time, then the modification time; both are set to the same whole
    // second with 0 microseconds. A failure is ignored, as on Windows.
    struct timeval times[2] = {{static_cast<time_t>(unixSeconds), 0}, {static_cast<time_t>(unixSeconds), 0}};
    utimes(path.c_str(), times);
}

#endif
