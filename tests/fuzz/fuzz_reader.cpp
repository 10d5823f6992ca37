// Reading recordings: the fuzzer's bytes become a file named like a
// recording, which goes through the reader exports as a player uses them
// (common/reader_exercise.h: open, the information records, reading to the
// end, rewinding, seeks and key-frame steps both ways, close). Every rule of
// the exercise must hold, and closing must leave no reader behind. The
// information opens of the searches and checks, the second one served from
// their cache, answer what a fresh information open of the file answers.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "common/reader_exercise.h"
#include "fuzz/fuzz_text.h"
#include "reader/file_flv.h"
#include "reader/rec_file_cache.h"
#include "reader/rec_file_info_open.h"

namespace {

// Reads per pass through the file: far more than a few-KiB input holds, so
// the end is reached, yet a bound on a file that never ends.
constexpr int kMaxReads = 2000;
// Key-frame steps cost the most: a step back probes 200 microseconds at a
// time with a seek and a read each, and under this build every seek costs
// FFmpeg's parser a large zeroed allocation that AddressSanitizer maps
// afresh (about 100 times the cost of a normal build). So one input in four,
// picked by its size, also steps once each way after every seek; the others
// seek and read only. The robustness tests step through every damaged file.
int StepsFor(size_t size) { return size % 4 == 0 ? 1 : 0; }

std::string g_folder;
std::string g_path;

void RemoveFile() {
    unlink(g_path.c_str());
    rmdir(g_folder.c_str());
}

// One folder per fuzzing process, in memory (/dev/shm) where the system has
// it, else in /tmp; the recording's name gives it a start time and channel.
const std::string& RecordingPath() {
    if (!g_path.empty()) return g_path;
    for (const char* folder : {"/dev/shm", "/tmp"}) {
        std::string pattern = std::string(folder) + "/dzo_fuzz_reader_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) continue;
        g_folder = pattern;
        g_path = g_folder + "/02_1_0_0_2020010112300500.flv";
        std::atexit(RemoveFile);
        return g_path;
    }
    FUZZ_CHECK(!"no folder for the recording");
    return g_path;
}

void WriteRecording(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(RecordingPath().c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, file) == size);
    std::fclose(file);
}

// Both information opens of the file (the first reads it, the second finds
// it in the cache) against a reader's own information open.
void CheckInfoOpens() {
    const char* szPath = RecordingPath().c_str();
    RecFileFacts first{};
    RecFileFacts cached{};
    const uint32_t nFirst = OpenRecFileForInfo(szPath, 1, 0, 0, 0, &first);
    const uint32_t nCached = OpenRecFileForInfo(szPath, 1, 0, 0, 0, &cached);
    CFileFLV fresh{CFileFLV::InfoOnly{}};
    const int nFresh = fresh.OpenForInfo(szPath, 1);
    FUZZ_CHECK(nFirst == static_cast<uint32_t>(nFresh) && nCached == nFirst);
    if (nFresh != 0) return;
    FUZZ_CHECK(std::memcmp(&first.fileInfo, &fresh.m_fileInfo, sizeof(OpenFileInfo)) == 0);
    FUZZ_CHECK(std::memcmp(&cached.fileInfo, &fresh.m_fileInfo, sizeof(OpenFileInfo)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteRecording(data, size);
    ReaderExercise exercise;
    exercise.PlayThrough(RecordingPath(), kMaxReads, StepsFor(size));
    if (!exercise.fault().empty()) std::fprintf(stderr, "%s\n", exercise.fault().c_str());
    FUZZ_CHECK(exercise.fault().empty());
    FUZZ_CHECK(CRecFileCache::Instance().Size() == 0);
    CheckInfoOpens();
    return 0;
}
