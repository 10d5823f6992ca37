/*
 * Builds the files the benchmarks run on inside a media folder and reuses them across runs. Single
 * recordings are made under a ".part" name and renamed only once finished, so an existing final
 * path means a complete file. Each folder builder writes a ".done" marker last, and while it is
 * missing wipes and rebuilds the whole folder. DayFolder, NestedDayFolder and OneChannelFolder
 * fill their folders with empty files of a chosen size, so only names and sizes matter;
 * LinkedDayFolder and FreshNames hard-link a real recording instead.
 */
#include "bench_media.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "common/recordings.h"

namespace {

// A recording is smaller than this is left out of a search before it is opened.
constexpr off_t kPlayableSize = 65537;

// Only the success of stat counts, so a path that cannot be stat'd is treated as missing.
bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string RecName(int nChn, int nSecondOfDay, const char* szExt) {
    char name[64];
    // The name carries the channel and time of day on a fixed date: channel 3 at second 3725 gives
    // "02_3_0_0_2023051701020500" plus the extension (hour 3725/3600 = 1, minute 62 % 60 = 2,
    // second 5).
    std::snprintf(name, sizeof(name), "02_%d_0_0_20230517%02d%02d%02d00%s", nChn, nSecondOfDay / 3600,
                  nSecondOfDay / 60 % 60, nSecondOfDay % 60, szExt);
    return name;
}

bool MakeFileOfSize(const std::string& path, off_t nSize) {
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (pFile == nullptr) return false;
    // Size 0 skips ftruncate, since "wb" already emptied the file; success needs both the resize
    // and fclose.
    const bool bSized = nSize == 0 || ::ftruncate(fileno(pFile), nSize) == 0;
    return std::fclose(pFile) == 0 && bSized;
}

}  // namespace

std::string StepRecording(const std::string& media, const BenchSizes& sizes, bool audio) {
    RecordingOptions options;
    options.width = sizes.width;
    options.height = sizes.height;
    options.seconds = sizes.seconds;
    options.keyInterval = 50;
    options.audioSampleRate = 44100;
    options.audioChannels = 2;
    if (!audio) options.audioCodec = "";
    char name[96];
    // Channel 1 marks the file with audio and channel 2 the one without; the minute field is the
    // length mod 60, so an 8 s file gets minute 08 and a 60 s file minute 00.
    std::snprintf(name, sizeof(name), "02_%d_0_0_2023051710%02d0000.flv", audio ? 1 : 2,
                  static_cast<int>(sizes.seconds) % 60);
    const std::string path =
        media + "/" + std::to_string(sizes.width) + "x" + std::to_string(sizes.height) + "_" + name;
    // Only existence is checked, not the contents.
    if (Exists(path)) return path;
    std::cerr << "making " << path << "\n";
    const std::string making = path + ".part";
    if (MakeRecording(making, options).empty() || std::rename(making.c_str(), path.c_str()) != 0) return "";
    return path;
}

std::string WithoutDuration(const std::string& media, const std::string& recording) {
    const std::string path = media + "/no_duration.flv";
    // The temporary name keeps the ".flv" ending because ffmpeg chooses the output format from the
    // extension.
    const std::string making = path + ".part.flv";
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + recording +
                                "' -c copy -flvflags no_duration_filesize -fflags +bitexact '" + making + "'";
    // Unlike the other builders this one has no reuse check: every call runs ffmpeg again.
    if (std::system(command.c_str()) != 0 || std::rename(making.c_str(), path.c_str()) != 0) return "";
    return path;
}

std::string DayFolder(const std::string& media, int nFiles) {
    const std::string folder = media + "/day_" + std::to_string(nFiles) + "/";
    const std::string done = media + "/day_" + std::to_string(nFiles) + ".done";
    // The marker is written only after every file exists, so a folder left half made is rebuilt.
    if (Exists(done)) return folder;
    std::cerr << "making " << folder << "\n";
    if (std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str()) != 0) return "";
    for (int i = 0; i < nFiles; ++i) {
        const int nChn = i % 4 + 1;
        // Four files share each time: file 9 is channel 2 at second 60.
        const int nSecond = (i / 4) * 30;
        // Each recording is sized to kPlayableSize so that it passes the size filter, while its
        // snapshot stays empty.
        if (!MakeFileOfSize(folder + RecName(nChn, nSecond, ".flv"), kPlayableSize) ||
            !MakeFileOfSize(folder + RecName(nChn, nSecond, ".jpg"), 0)) {
            return "";
        }
    }
    std::ofstream(done) << nFiles << "\n";
    return folder;
}

std::string NestedDayFolder(const std::string& media, int nFolders, int nFilesEach) {
    const std::string tag = "nested_" + std::to_string(nFolders) + "x" + std::to_string(nFilesEach);
    const std::string folder = media + "/" + tag + "/";
    const std::string done = media + "/" + tag + ".done";
    if (Exists(done)) return folder;
    std::cerr << "making " << folder << "\n";
    if (std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str()) != 0) return "";
    for (int i = 0; i < nFolders; ++i) {
        char name[32];
        // The trailing slash lets the sub-folder name be joined directly to a recording name.
        std::snprintf(name, sizeof(name), "copy_%05d.flv/", i);
        if (::mkdir((folder + name).c_str(), 0777) != 0) return "";
        for (int j = 0; j < nFilesEach; ++j) {
            // Four channels a group, groups 4 s apart: none merge, and 4,000
            // folders of ten still fit in one day.
            const int nFile = i * nFilesEach + j;
            // With ten files per folder, file 2 of folder 3 is file 32: channel 1 at second 32.
            if (!MakeFileOfSize(folder + name + RecName(nFile % 4 + 1, nFile / 4 * 4, ".flv"), kPlayableSize)) {
                return "";
            }
        }
    }
    std::ofstream(done) << nFolders << "\n";
    return folder;
}

std::string OneChannelFolder(const std::string& media, int nFiles, std::string& firstFile) {
    constexpr int kFilesPerDay = 20000;
    const std::string folder = media + "/one_channel_" + std::to_string(nFiles) + "/";
    const std::string done = media + "/one_channel_" + std::to_string(nFiles) + ".done";
    const auto nameOf = [](int i) {
        // At 4 s apart, 20,000 files take 80,000 s, which is less than one day; file 20001 falls
        // on day 02 at 00:00:04.
        const int nSecond = i % kFilesPerDay * 4;
        char name[64];
        std::snprintf(name, sizeof(name), "02_1_0_0_202305%02d%02d%02d%02d00.flv", 1 + i / kFilesPerDay, nSecond / 3600,
                      nSecond / 60 % 60, nSecond % 60);
        return std::string(name);
    };
    // firstFile is set before the reuse check, so callers get it for a reused folder too.
    firstFile = folder + nameOf(0);
    if (Exists(done)) return folder;
    std::cerr << "making " << folder << "\n";
    // Beyond 28 days the day field would pass 28, so the request is refused before the folder is
    // touched.
    if (nFiles > kFilesPerDay * 28) return "";
    if (std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str()) != 0) return "";
    for (int i = 0; i < nFiles; ++i) {
        if (!MakeFileOfSize(folder + nameOf(i), kPlayableSize)) return "";
    }
    std::ofstream(done) << nFiles << "\n";
    return folder;
}

std::string LinkedDayFolder(const std::string& media, const std::string& recording, int nGroups, bool bCopies) {
    const std::string tag = (bCopies ? "day_copied_" : "day_linked_") + std::to_string(nGroups);
    const std::string folder = media + "/" + tag + "/";
    const std::string done = media + "/" + tag + ".done";
    std::ifstream made(done);
    std::string source;
    // The marker holds the source path, so a different recording forces a rebuild.
    if (std::getline(made, source) && source == recording) return folder;
    std::cerr << "making " << folder << "\n";
    if (std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str()) != 0) return "";
    std::error_code error;
    for (int i = 0; i < nGroups * 4; ++i) {
        const int nChn = i % 4 + 1;
        const int nSecond = (i / 4) * 60;
        const std::string file = folder + RecName(nChn, nSecond, ".flv");
        const bool bMade =
            bCopies ? std::filesystem::copy_file(recording, file, error) : ::link(recording.c_str(), file.c_str()) == 0;
        if (!bMade || !MakeFileOfSize(folder + RecName(nChn, nSecond, ".jpg"), 0)) return "";
    }
    std::ofstream(done) << recording << "\n";
    return folder;
}

void DropCachedPages(const std::string& folder) {
    std::error_code error;
    // With the error_code overload, a folder that cannot be read yields no entries rather than
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

std::string NoiseFolder(const std::string& media, int nFiles, int nBytes) {
    const std::string folder = media + "/noise_" + std::to_string(nFiles) + "/";
    const std::string done = media + "/noise_" + std::to_string(nFiles) + ".done";
    if (Exists(done)) return folder;
    std::cerr << "making " << folder << "\n";
    if (std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str()) != 0) return "";
    // The fixed seed gives identical noise on every build; each file takes the next stretch of the
    // generator, one top byte per step.
    uint32_t state = 12345;
    std::string noise(static_cast<size_t>(nBytes), '\0');
    for (int i = 0; i < nFiles; ++i) {
        for (char& c : noise) {
            state = state * 1664525u + 1013904223u;
            c = static_cast<char>(state >> 24);
        }
        std::ofstream out(folder + RecName(i % 4 + 1, (i / 4) * 60, ".flv"), std::ios::binary);
        if (!out.write(noise.data(), static_cast<std::streamsize>(noise.size()))) return "";
    }
    std::ofstream(done) << nFiles << "\n";
    return folder;
}

std::vector<std::string> FreshNames(const std::string& media, const std::string& recording, int nCount) {
    // The counter lives for the whole process, so successive calls continue numbering: use 35
    // becomes channel 4 at second 2.
    static int nUsed = 0;
    std::vector<std::string> names;
    for (int i = 0; i < nCount; ++i, ++nUsed) {
        const std::string path = media + "/" + RecName(nUsed % 16 + 1, nUsed / 16 % 86400, ".flv");
        ::unlink(path.c_str());
        if (::link(recording.c_str(), path.c_str()) != 0) {
            // On failure the links already made are removed and nothing is returned, though the
            // counter has still advanced.
            RemoveFiles(names);
            return {};
        }
        names.push_back(path);
    }
    return names;
}

void RemoveFiles(const std::vector<std::string>& paths) {
    // Failures of unlink are ignored.
    for (const std::string& path : paths) ::unlink(path.c_str());
}
