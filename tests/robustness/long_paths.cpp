/*
 * Builds folders and files whose whole path has an exact character count, padding below a tag
 * folder with components of 'p' and a slash, and supplies one fixed junk string for files that
 * need only some size.
 */
#include "robustness/long_paths.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

// Longest padding component; file systems allow 255 characters per name.
constexpr size_t kComponentLength = 200;

}  // namespace

// Built once on first call and shared: 66,560 bytes of 'j'.
const std::string& PlayableSizedJunk() {
    static const std::string junk(65536 + 1024, 'j');
    return junk;
}

std::string MakeFolderOfLength(const TempDir& dir, const std::string& tag, size_t length) {
    std::string path = dir.path() + tag + "/";
    if (length < path.size()) throw std::invalid_argument("folder path shorter than its start");
    // One missing character cannot be a component of its own ("x/" takes two).
    if (length - path.size() == 1) path = dir.path() + tag + "_/";
    size_t remaining = length - path.size();
    while (remaining > 0) {
        size_t take = std::min(remaining, kComponentLength + 1);
        // Keeps a last piece of one character from arising: with 202 left, take 200, then "p/"
        // covers the final 2.
        if (remaining - take == 1) --take;
        path += std::string(take - 1, 'p') + "/";
        remaining -= take;
    }
    std::filesystem::create_directories(path);
    return path;
}

std::string MakeFileOfLength(const TempDir& dir, const std::string& tag, size_t length, const std::string& name,
                             const std::string& contents) {
    // The folder takes the length minus the name, so the joined path is exactly length characters.
    const std::string path = MakeFolderOfLength(dir, tag, length - name.size()) + name;
    std::ofstream(path, std::ios::binary) << contents;
    if (!std::filesystem::exists(path)) throw std::runtime_error("could not write " + path);
    return path;
}
