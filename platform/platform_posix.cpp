// Placeholder until the POSIX layer lands.
#include "platform/platform.h"

namespace platform {

// Passes the path through unchanged; null gives an empty string.
std::string NativePath(const char* path) { return path == nullptr ? std::string() : std::string(path); }
// No pattern matches any name here.
bool MatchWildcard(const char*, const char*) { return false; }
// Every query finds nothing: an empty listing, no attributes, no path.
std::vector<DirEntry> EnumerateFolder(const char*) { return {}; }
std::optional<FileAttributes> ReadFileAttributes(const char*) { return std::nullopt; }
bool PathExists(const char*) { return false; }
// Every change to the file system fails.
bool MakeDirectory(const char*) { return false; }
bool RemoveFile(const char*) { return false; }
AppendFile::~AppendFile() = default;
// Open fails, so Size answers 0 and Append false.
bool AppendFile::Open(const char*) { return false; }
void AppendFile::Close() {}
uint64_t AppendFile::Size() const { return 0; }
bool AppendFile::Append(const char*, size_t) { return false; }
// Each time conversion fails without touching its outputs.
bool FileTimeToSystemTime(uint64_t, SYSTEMTIME*) { return false; }
bool SystemTimeToFileTime(const SYSTEMTIME&, uint64_t*) { return false; }
bool SystemTimeToLocalTime(const SYSTEMTIME&, SYSTEMTIME*) { return false; }
bool FileTimeToLocalFileTime(uint64_t, uint64_t*) { return false; }
bool FileTimeToDosDateTime(uint64_t, uint16_t*, uint16_t*) { return false; }
// The time readings answer zero, the epoch year 1970, or -1.
SYSTEMTIME LocalTimeNow() { return SYSTEMTIME{}; }
int64_t UnixTimeNow() { return 0; }
int LocalYearOf(int64_t) { return 1970; }
int64_t LocalStandardTimeToUnix(int, int, int, int, int, int) { return -1; }
// Every profile integer is the caller's default.
int ReadIniInt(const char*, const char*, const char*, int defaultValue) { return defaultValue; }
// No executable path, tick count or thread id: all empty or zero.
std::string ExecutablePath() { return std::string(); }
uint64_t TickCountMs() { return 0; }
uint32_t CurrentThreadId() { return 0; }

}  // namespace platform
