/*
 * Finds the host executable's directory and its base name from platform::ExecutablePath, splitting
 * at the last '/' or '\', and caches each in its own 260-byte buffer. The path is asked for again
 * only while a cache is still empty. Both copy through FormatPath, which leaves the cache empty
 * rather than holding a cut path.
 */
#include "support/app_paths.h"

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "support/bounded_format.h"

namespace {

constexpr size_t kPathSize = 260;

// The caches are filled on first use, which happens inside the once-only
// creation of the search engine; later calls only read them.
char g_szAppDirectory[kPathSize];
char g_szAppBaseName[kPathSize];

size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

}  // namespace

const char* GetAppDirectory() {
    // An empty cache means either not filled yet or unknown, so a failed lookup is tried again on
    // the next call.
    if (g_szAppDirectory[0] != '\0') return g_szAppDirectory;
    const std::string path = platform::ExecutablePath();
    const size_t slash = LastSeparator(path);
    // With no separator in the path, the directory stays empty.
    if (slash == std::string::npos) return g_szAppDirectory;
    const std::string directory = path.substr(0, slash + 1);
    if (!FormatPath(g_szAppDirectory, "%s", directory.c_str())) g_szAppDirectory[0] = '\0';
    return g_szAppDirectory;
}

const char* GetAppBaseName() {
    if (g_szAppBaseName[0] != '\0') return g_szAppBaseName;
    const std::string path = platform::ExecutablePath();
    const size_t slash = LastSeparator(path);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // The dot > 0 test keeps a name that starts with its only dot whole: ".hidden" stays as it is,
    // while "Player.exe" becomes "Player".
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    if (!FormatPath(g_szAppBaseName, "%s", name.c_str())) g_szAppBaseName[0] = '\0';
    return g_szAppBaseName;
}
