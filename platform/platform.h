// The one layer that talks to the operating system. Everything the library
// needs from it (enumeration, attributes, times, INI files, the host program,
// files and folders, clocks, thread ids) is a plain function here. Nothing in
// this layer throws; failures are results.
//
// Paths may use '\' or '/' as separators; '\' is turned into '/' before the
// file system sees a path.
//
// Paths come in two kinds of text. A host passes its paths in the process's
// narrow code page (the ANSI code page on Windows), and the functions that
// take them ask the system in that code page. The library's own files (the
// host's folder from ExecutablePath, and Player.ini, LOG.INI and the log
// folder in it) are named in UTF-8 and reached through the functions of "The
// library's own files" below: on Windows through the wide-character
// services, so that a host installed in a folder whose name the ANSI code
// page cannot hold keeps its settings and its log. On POSIX a path is its
// bytes in both kinds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "duruzuruz_ova.h"

namespace platform {

// ---- Paths ---------------------------------------------------------------

// The path as the file system wants it: every '\' becomes '/'.
std::string NativePath(const char* path);

// True where '\' is the system's own separator (Windows), false where only
// '/' is (POSIX, which takes '\' as one through NativePath).
bool BackslashIsSystemSeparator();

// ---- Enumeration -----------------------------------------------------------

struct DirEntry {
    std::string name;
    bool isDirectory = false;  // links to folders are reported as plain entries
    uint64_t size = 0;
    uint64_t lastWriteFileTime = 0;  // 100 ns units since 1601-01-01 UTC
    // The system could not give the name as it is (Windows: a character
    // outside the ANSI code page came back as '?'), so no path built from it
    // reaches the entry. Never set on POSIX, where a name is its bytes.
    bool nameLost = false;
};

// True when name matches the wildcard pattern: '*' any run, '?' one
// character, ASCII letters compared without regard to case; "*.*" matches
// every name.
bool MatchWildcard(const char* pattern, const char* name);

// Lists the entries of the folder part of pattern whose names match its last
// component, sorted by name compared byte-wise after ASCII upper-casing.
// "." and ".." never appear. An empty result means the enumeration cannot be
// started (folder unreadable, or nothing matches).
std::vector<DirEntry> EnumerateFolder(const char* pattern);

// ---- Attributes and file-system changes -------------------------------------

struct FileAttributes {
    bool isDirectory = false;
    uint64_t size = 0;
    uint64_t lastWriteFileTime = 0;  // 100 ns units since 1601-01-01 UTC
    // The system could not give the name as it is (Windows: a character
    // outside the ANSI code page came back as '?'), so no path built from it
    // reaches the entry. Never set on POSIX, where a name is its bytes.
    bool nameLost = false;
};

std::optional<FileAttributes> ReadFileAttributes(const char* path);
bool PathExists(const char* path);
bool RemoveFile(const char* path);

// ---- The library's own files (paths in UTF-8) -------------------------------

// True when the file or folder exists.
bool OwnPathExists(const char* path);
// Creates one folder; false when it could not be created (also when it exists).
bool MakeDirectory(const char* path);
// EnumerateFolder for a folder of the library's own; names come back in UTF-8.
std::vector<DirEntry> EnumerateOwnFolder(const char* pattern);

// A log file: created when missing, opened for appending, so that every
// Append lands at the file's end as one write however many processes append
// to it at once. While open it is held for logging: RemoveFileUnlessHeld of
// any process leaves it alone. Not copyable; closes on destruction.
class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    bool Open(const char* path);
    bool IsOpen() const { return handle_ != kNoHandle; }
    void Close();
    // Current size in bytes, or 0 when it cannot be read.
    uint64_t Size() const;
    // Appends with one write; false when it failed or wrote only part.
    bool Append(const char* data, size_t length);

private:
    static constexpr intptr_t kNoHandle = -1;
    intptr_t handle_ = kNoHandle;  // a descriptor, or a Windows HANDLE
};

// Deletes a file unless an AppendFile of some process holds it open; false
// when it is held or could not be deleted. A link is removed, not the file
// it names; a folder is never removed.
bool RemoveFileUnlessHeld(const char* path);

// Which file a path names, as it is now: equal identities are the same file
// with the same contents as far as its size and last-write time tell,
// whatever names lead to it. A file renamed over, deleted and created again
// under the same name, grown or rewritten in place has another identity.
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t file = 0;
    int64_t size = -1;
    int64_t lastWrite = 0;  // in the system's own unit
    bool operator==(const FileIdentity& other) const {
        return volume == other.volume && file == other.file && size == other.size && lastWrite == other.lastWrite;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// Identity of the file a path names now (links followed); nullopt when it
// cannot be read.
std::optional<FileIdentity> ReadFileIdentity(const char* path);

// A regular file opened for reading only. Opening never blocks and refuses
// everything that is not a regular file (FIFO, socket, device, folder), also
// through links. Not copyable; closes on destruction.
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool Open(const char* path);
    bool IsOpen() const { return handle_ != kNoHandle; }
    void Close();
    // Reads up to length bytes at offset: the count read, 0 at the end of the
    // file, -1 on an error. Reads go by position only; the file keeps none.
    int64_t ReadAt(int64_t offset, void* data, size_t length);
    // Size and identity as the file was when it was opened (-1 and an empty
    // identity when none is open).
    int64_t SizeAtOpen() const { return sizeAtOpen_; }
    const FileIdentity& IdentityAtOpen() const { return identityAtOpen_; }

private:
    static constexpr intptr_t kNoHandle = -1;
    intptr_t handle_ = kNoHandle;  // a descriptor, or a Windows HANDLE
    int64_t sizeAtOpen_ = -1;
    FileIdentity identityAtOpen_{};
};

// ---- Times -------------------------------------------------------------------

// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ULL;

// Calendar conversions, proleptic Gregorian, valid from 1601 to 30827. They
// fail outside that range or for invalid fields (milliseconds above 999,
// day beyond the month's length, ...). Day of week is computed, not checked.
bool FileTimeToSystemTime(uint64_t fileTime, SYSTEMTIME* systemTime);
bool SystemTimeToFileTime(const SYSTEMTIME& systemTime, uint64_t* fileTime);
// UTC calendar time to the process's local time zone (TZ).
bool SystemTimeToLocalTime(const SYSTEMTIME& utc, SYSTEMTIME* local);
// UTC file time to local file time (the zone offset at that instant).
bool FileTimeToLocalFileTime(uint64_t fileTime, uint64_t* localFileTime);
// MS-DOS date (bits 15-9 year-1980, 8-5 month, 4-0 day) and time (15-11 hour,
// 10-5 minute, 4-0 second/2); fails before 1980 or after 2107.
bool FileTimeToDosDateTime(uint64_t fileTime, uint16_t* dosDate, uint16_t* dosTime);

// The local calendar time now, with milliseconds.
SYSTEMTIME LocalTimeNow();
// Seconds since 1970-01-01 UTC now.
int64_t UnixTimeNow();
// The local calendar year of a moment given in seconds since 1970.
int LocalYearOf(int64_t unixTime);
// mktime of a local calendar time with the daylight-saving flag 0 (standard
// time); -1 when it cannot be represented.
int64_t LocalStandardTimeToUnix(int year, int month, int day, int hour, int minute, int second);

// ---- INI files ---------------------------------------------------------------

// Reads an integer from the library's own INI file at path (UTF-8) the way
// Windows reads a profile integer: section and key names ignore case, white
// space around names and values is dropped, the first matching section and
// key win, lines starting with ';' are comments; the value is read with
// strtol rules (base 10). A missing file, section or key, or a value without
// a leading number, gives the default. Files saved as UTF-8 or UTF-16
// little-endian with a byte order mark, and lines ended by CR, LF or both,
// read alike.
int ReadIniInt(const char* path, const char* section, const char* key, int defaultValue);

// ---- Process -----------------------------------------------------------------

// Full path of the running executable (/proc/self/exe), in UTF-8 on Windows:
// the folder of the library's own files; empty when unknown.
std::string ExecutablePath();
// Monotonic milliseconds.
uint64_t TickCountMs();
// Kernel id of the calling thread.
uint32_t CurrentThreadId();

// ---- Memory ------------------------------------------------------------------

// Zeroed pages straight from the system, outside the C library's heap: the
// system hands them out zeroed and backs each page only once it is written,
// and a large buffer made and dropped per file never moves the heap's own
// thresholds for trimming. nullptr when they cannot be had. FreePages takes
// the pointer and the size AllocateZeroedPages was given (nullptr: nothing).
void* AllocateZeroedPages(size_t size);
void FreePages(void* pages, size_t size);

}  // namespace platform
