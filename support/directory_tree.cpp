#include "support/directory_tree.h"

#include <cstring>
#include <string>

#include "platform/platform.h"

bool CreateDirectoryTree(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    if (platform::OwnPathExists(path)) return true;
    const std::string text(path);
    const size_t slash = text.find_last_of("/\\");
    if (slash == std::string::npos) return false;
    // A parent of the root ("/x" has the parent "") needs no creation.
    if (slash > 0) CreateDirectoryTree(text.substr(0, slash).c_str());
    platform::MakeDirectory(path);
    return false;
}
