// INI reading: the fuzzer's bytes become the whole file, and the keys the
// library reads are looked up in it. A key either is found (the same value
// whatever the default) or gives the default; names ignore letter case.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fuzz/fuzz_text.h"
#include "platform/platform.h"

namespace {

std::string g_iniPath;

void RemoveIni() { unlink(g_iniPath.c_str()); }

// One file per fuzzing process, rewritten for every input: in memory
// (/dev/shm) where the system has it, else in /tmp; removed at exit.
const std::string& IniPath() {
    if (!g_iniPath.empty()) return g_iniPath;
    for (const char* folder : {"/dev/shm", "/tmp"}) {
        std::string pattern = std::string(folder) + "/dzo_fuzz_ini_XXXXXX";
        const int fd = mkstemp(pattern.data());
        if (fd < 0) continue;
        close(fd);
        g_iniPath = pattern;
        std::atexit(RemoveIni);
        return g_iniPath;
    }
    FUZZ_CHECK(!"no folder for the INI file");
    return g_iniPath;
}

void WriteIni(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(IniPath().c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(data, 1, size, file) == size);
    std::fclose(file);
}

void CheckKey(const char* section, const char* key, const char* otherCaseSection, const char* otherCaseKey) {
    const char* path = IniPath().c_str();
    const int low = platform::ReadIniInt(path, section, key, -7);
    const int high = platform::ReadIniInt(path, section, key, 9);
    FUZZ_CHECK(low == high || (low == -7 && high == 9));
    FUZZ_CHECK(platform::ReadIniInt(path, otherCaseSection, otherCaseKey, -7) == low);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteIni(data, size);
    CheckKey("Config", "IsReadFileInfo", "CONFIG", "isreadfileinfo");
    CheckKey("LOG", "LEVEL", "log", "Level");
    CheckKey("LOG", "SIZE", "Log", "size");
    return 0;
}
