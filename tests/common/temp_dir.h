// A fresh folder under the system's temporary directory, removed with
// everything in it when the object goes.
#pragma once

#include <string>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, ending in '/'.
    const std::string& path() const { return path_; }
    // path() + relative.
    std::string operator/(const std::string& relative) const { return path_ + relative; }

    // Writes a file (creating parent folders) and answers its full path.
    std::string WriteFile(const std::string& relative, const std::string& contents) const;
    // Creates a file of exactly size bytes (zeros) and answers its full path.
    std::string MakeFileOfSize(const std::string& relative, size_t size) const;
    // Creates a folder (and parents) and answers its full path with a trailing '/'.
    std::string MakeFolder(const std::string& relative) const;

private:
    std::string path_;
};

// Sets the last-write time of a file, in seconds since 1970 (UTC).
void SetLastWriteTime(const std::string& path, long long unixSeconds);
