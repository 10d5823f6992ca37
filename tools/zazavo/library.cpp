/*
 * Opens the library named by a path at run time and fills a ZazavoApi with its exports, found by
 * name. The platform layer (ExecutableDirectory, Exists, OpenLibrary, LoadError, FindSymbol) is
 * defined twice: once over the Windows loader and once over dlopen. DefaultPath, Load and the
 * resolving helpers below are shared by both. Load opens the library, then resolves every export,
 * and on any miss it reports all the missing names at once. The handle is never closed.
 */
#include "zazavo/library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <vector>

namespace {

#if defined(_WIN32)

// A player keeps the DLL beside its executable: LoadLibrary looks there first.
constexpr const char* kLibraryName = "duruzuruz_ova.dll";
constexpr const char* kWhatToDo =
    "build it with 'bash scripts/build-windows.sh', or name it with --library PATH or ZAZAVO_LIBRARY=PATH";

// Answers the running program's folder with its trailing separator. The answer is empty when no
// name comes back, or when the name fills the whole buffer (a length equal to the size means it
// was cut short). With no separator, npos + 1 wraps to 0 and the answer is empty too.
std::string ExecutableDirectory() {
    std::vector<char> buffer(32768);
    const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size()) return std::string();
    std::string path(buffer.data(), length);
    return path.substr(0, path.find_last_of("/\\") + 1);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The library's own directory is searched for the DLLs it needs (FFmpeg's).
void* OpenLibrary(const std::string& path) {
    return reinterpret_cast<void*>(LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

// Reads GetLastError, so it must run right after the failing load; the system text loses its
// trailing line breaks and spaces, and when FormatMessage yields nothing the answer is the bare
// code.
std::string LoadError() {
    char text[512] = "";
    const DWORD code = GetLastError();
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
        reason.pop_back();
    return reason.empty() ? "error " + std::to_string(code) : reason;
}

void* FindSymbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

#else

constexpr const char* kLibraryName = "libduruzuruz_ova.so.1";
constexpr const char* kWhatToDo =
    "build it with 'bash scripts/build.sh build', or name it with --library PATH or ZAZAVO_LIBRARY=PATH";

// readlink does not terminate what it writes, so the length it answers sizes the string; for a
// program at /opt/z/bin/zazavo the answer is /opt/z/bin/.
std::string ExecutableDirectory() {
    std::vector<char> buffer(4096);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return std::string();
    std::string path(buffer.data(), static_cast<size_t>(length));
    return path.substr(0, path.rfind('/') + 1);
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// RTLD_NOW binds every undefined symbol at load, so a missing dependency fails here with dlerror's
// text instead of at a later call; RTLD_LOCAL keeps the library's symbols from libraries loaded
// after it.
void* OpenLibrary(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

std::string LoadError() {
    const char* reason = dlerror();
    return reason != nullptr ? reason : "unknown error";
}

void* FindSymbol(void* handle, const char* name) { return dlsym(handle, name); }

#endif

template <typename Function>
void Resolve(void* handle, const char* name, Function* slot, std::vector<std::string>* missing) {
    void* symbol = FindSymbol(handle, name);
    if (symbol == nullptr) {
        missing->push_back(name);
        return;
    }
    *slot = reinterpret_cast<Function>(symbol);
}

std::vector<std::string> ResolveAll(void* handle, ZazavoApi* api) {
    std::vector<std::string> missing;
// Each use ties a field to its export: ZAZAVO_RESOLVE(HasGPS) looks up "ZAZAVO_HasGPS" and stores
// it in api->HasGPS.
#define ZAZAVO_RESOLVE(name) Resolve(handle, "ZAZAVO_" #name, &api->name, &missing)
    ZAZAVO_RESOLVE(FEOpenFile);
    ZAZAVO_RESOLVE(FECloseFile);
    ZAZAVO_RESOLVE(FESeekBegin);
    ZAZAVO_RESOLVE(FEReadFrame);
    ZAZAVO_RESOLVE(FESeekIFrame);
    ZAZAVO_RESOLVE(FEBackwardIFrame);
    ZAZAVO_RESOLVE(FEForwardIFrame);
    ZAZAVO_RESOLVE(FEGetVideoParam);
    ZAZAVO_RESOLVE(FEGetAudioParam);
    ZAZAVO_RESOLVE(FEGetWaveFormat);
    ZAZAVO_RESOLVE(FEGetFileInfo);
    ZAZAVO_RESOLVE(FEGetEncryptInfo);
    ZAZAVO_RESOLVE(HasGPS);
    ZAZAVO_RESOLVE(HasWaterMark);
    ZAZAVO_RESOLVE(SearchDay);
    ZAZAVO_RESOLVE(SearchFile);
    ZAZAVO_RESOLVE(SearchEvent);
    ZAZAVO_RESOLVE(SearchMatchFile);
    ZAZAVO_RESOLVE(CheckFileName);
    ZAZAVO_RESOLVE(CheckFolder);
    ZAZAVO_RESOLVE(CheckFile);
#undef ZAZAVO_RESOLVE
    return missing;
}

}  // namespace

// The library stays loaded until the process ends, as in a player that keeps
// its plug-in: the library's log writer is made once and lives for the whole
// process, so unloading it early would only strand that object.
Library::~Library() = default;

std::string Library::DefaultPath() {
    // Beside the program first, as a player ships it (and as Windows finds
    // its DLLs), then the build tree's, one folder up.
    const std::string directory = ExecutableDirectory();
    // With directory /opt/z/bin/ the candidates are /opt/z/bin/libduruzuruz_ova.so.1, then
    // /opt/z/bin/../libduruzuruz_ova.so.1; an empty directory makes both relative to the current
    // folder.
    for (const std::string& candidate : {directory + kLibraryName, directory + "../" + kLibraryName}) {
        if (Exists(candidate)) return candidate;
    }
    return kLibraryName;  // the dynamic loader's search: an installed library
}

std::unique_ptr<Library> Library::Load(const std::string& path, std::string* error) {
    void* handle = OpenLibrary(path);
    if (handle == nullptr) {
        *error = "cannot load the library " + path + " (" + LoadError() + "): " + kWhatToDo;
        return nullptr;
    }
    std::unique_ptr<Library> library(new Library(path));
    const std::vector<std::string> missing = ResolveAll(handle, &library->api_);
    if (!missing.empty()) {
        std::string names;
        // Joins the names with commas: two misses give "lacks the exports ZAZAVO_HasGPS,
        // ZAZAVO_SearchDay", one gives the singular.
        for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
        *error = "the library " + path + " lacks the export" + (missing.size() > 1 ? "s " : " ") + names +
                 ": it is not a complete duruzuruz_ova; " + kWhatToDo;
        return nullptr;
    }
    return library;
}
