#include "common/shell_command.h"

#include <cstdlib>
#include <filesystem>

#if defined(_WIN32)
#include <windows.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <vector>
#else
#include <unistd.h>
#endif

#if defined(_WIN32)

namespace {

// Wine's own translation of a Windows path (kernel32 exports it under Wine);
// a path on Z:, Wine's view of the Unix root, is translated by hand when the
// file does not exist yet.
std::string UnixPath(const std::string& windowsPath) {
    using Translate = char*(__cdecl*)(const WCHAR*);
    static const Translate translate = reinterpret_cast<Translate>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    std::string unix;
    if (translate != nullptr) {
        std::vector<WCHAR> wide(windowsPath.size() + 1);
        MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
        if (char* translated = translate(wide.data())) {
            unix = translated;
            HeapFree(GetProcessHeap(), 0, translated);
            return unix;
        }
    }
    if (windowsPath.size() >= 2 && (windowsPath[0] == 'Z' || windowsPath[0] == 'z') && windowsPath[1] == ':') {
        unix = windowsPath.substr(2);
    } else {
        unix = windowsPath;
    }
    for (char& c : unix) {
        if (c == '\\') c = '/';
    }
    return unix;
}

bool StartsPath(const std::string& text, size_t i) {
    return i + 2 < text.size() && std::isalpha(static_cast<unsigned char>(text[i])) && text[i + 1] == ':' &&
           (text[i + 2] == '\\' || text[i + 2] == '/') &&
           (i == 0 || text[i - 1] == '\'' || text[i - 1] == ' ' || text[i - 1] == '=');
}

// Turns the Windows paths of a shell command into Unix paths. A path after a
// quote ends at the closing quote; else at white space.
std::string TranslatePaths(const std::string& command) {
    std::string result;
    for (size_t i = 0; i < command.size();) {
        if (!StartsPath(command, i)) {
            result += command[i++];
            continue;
        }
        const bool quoted = i > 0 && command[i - 1] == '\'';
        size_t end = i;
        while (end < command.size() &&
               (quoted ? command[end] != '\'' : !std::isspace(static_cast<unsigned char>(command[end]))))
            ++end;
        result += UnixPath(command.substr(i, end - i));
        i = end;
    }
    return result;
}

// One argument of a Windows command line, as the C run-time splits it.
std::string QuoteForCommandLine(const std::string& argument) {
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
        } else if (c == '"') {
            quoted.append(backslashes * 2 + 1, '\\');
            backslashes = 0;
        } else {
            backslashes = 0;
        }
        quoted += c;
    }
    quoted.append(backslashes, '\\');
    return quoted + "\"";
}

}  // namespace

// Wine starts a Unix program without waiting for it and without its exit
// status, so the shell writes the status into a file that is waited for.
int RunShellCommand(const std::string& command) {
    static std::atomic<unsigned> counter{0};
    char statusName[128];
    std::snprintf(statusName, sizeof statusName, "/tmp/dzo-wine-status-%lu-%u", GetCurrentProcessId(), counter++);
    const std::string statusWindows = std::string("Z:") + statusName;
    DeleteFileA(statusWindows.c_str());
    const std::string script = "(" + TranslatePaths(command) + "); echo $? > " + statusName + ".part && mv " +
                               statusName + ".part " + statusName;
    std::string line = "/bin/sh -c " + QuoteForCommandLine(script);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int waited = 0; waited < 600 * 100; ++waited) {
        std::ifstream in(statusWindows);
        int status = 0;
        if (in && in >> status) {
            in.close();
            DeleteFileA(statusWindows.c_str());
            return status;
        }
        Sleep(10);
    }
    return -1;
}

std::string SelfExecutablePath() {
    std::vector<char> buffer(32768);
    const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    return std::string(buffer.data(), length < buffer.size() ? length : 0);
}

long CurrentProcessId() { return static_cast<long>(GetCurrentProcessId()); }

#else

int RunShellCommand(const std::string& command) { return std::system(command.c_str()); }

std::string SelfExecutablePath() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

long CurrentProcessId() { return static_cast<long>(getpid()); }

#endif
