// Benchmarks of the library's hot paths. Every figure is the ratio of the
// library's time to a plain baseline that does the same work with FFmpeg or
// the OS directly, both run in this process on the same files, round after
// round in alternating order; the median of the rounds' ratios is printed.
//
//   dzo_bench [--quick] [--media DIR] [--only read|steps|search|nested|memory|open|info|check|corpus] [--rounds N]
//             [--samples DIR]
//
// The file-information figures run the searches in copies of this program
// (the library reads Player.ini beside the host program once per process):
// one with IsReadFileInfo=1 beside it, one without.
//
// The memory figures run each search in a fresh copy of this process
// (--peak-child) and print its peak resident memory (VmHWM).
//
// With --samples DIR (or DZO_SAMPLES set) it also prints, for each recording
// of that folder, the most demuxer seeks and packet reads that one forward
// and one backward key-frame step made: what a step costs on files of other
// writers. These are printed, not figures with targets.
//
// Exits non-zero on errors only (a file that cannot be made, opened or
// read), never because a ratio misses its target.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_media.h"
#include "duruzuruz_ova.h"
#include "interface/reader_handle.h"
#include "reader/ffmpeg_ptr.h"
#include "reader/file_flv.h"
#include "reader/rec_file_cache.h"
#include "reader/rec_file_info_open.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsOf(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// One printed line: the library's and the baseline's median cost, the
// median ratio and the target it is held to.
struct Figure {
    std::string name;
    double ours;      // seconds per unit
    double baseline;  // seconds per unit
    double ratio;     // as the target reads it
    std::string target;
    bool met;
};

std::vector<Figure> g_figures;

// Runs both sides nRounds times, alternating which goes first; each side
// answers its seconds per unit. bThroughput: the ratio is baseline/ours
// (frames per second against frames per second), else ours/baseline.
Figure Compare(const std::string& name, int nRounds, const std::function<double()>& ours,
               const std::function<double()>& baseline, bool bThroughput, double dLimit) {
    std::vector<double> oursTimes;
    std::vector<double> baseTimes;
    std::vector<double> ratios;
    ours();  // a round unmeasured: files in the page cache, code and tables warm
    baseline();
    for (int round = 0; round < nRounds; ++round) {
        double a = 0;
        double b = 0;
        if (round % 2 == 0) {
            a = ours();
            b = baseline();
        } else {
            b = baseline();
            a = ours();
        }
        oursTimes.push_back(a);
        baseTimes.push_back(b);
        ratios.push_back(bThroughput ? b / a : a / b);
    }
    Figure figure{name, Median(oursTimes), Median(baseTimes), Median(ratios), "", false};
    char target[32];
    std::snprintf(target, sizeof(target), bThroughput ? ">= %.2f" : "<= %.2f", dLimit);
    figure.target = target;
    figure.met = bThroughput ? figure.ratio >= dLimit : figure.ratio <= dLimit;
    g_figures.push_back(figure);
    return figure;
}

void Print(const Figure& f) {
    std::printf("%-44s ours %10.3f us  baseline %10.3f us  ratio %7.3f  target %-8s %s\n", f.name.c_str(), f.ours * 1e6,
                f.baseline * 1e6, f.ratio, f.target.c_str(), f.met ? "met" : "MISSED");
    std::fflush(stdout);
}

// ---- Read throughput ---------------------------------------------------------

// Seconds per frame of reading the whole file through the exports.
double OursReadPerFrame(const std::string& path) {
    ZAZAVO_HANDLE handle = nullptr;
    size_t frames = 0;
    const double seconds = SecondsOf([&] {
        if (ZAZAVO_FEOpenFile(path.c_str(), 0, 0, 0, 0, &handle) != 0 || handle == nullptr) Fail("open " + path);
        FrameInfo frame{};
        while (ZAZAVO_FEReadFrame(handle, &frame, nullptr) == 0) {
            ++frames;
            frame = FrameInfo{};
        }
        ZAZAVO_FECloseFile(handle);
    });
    if (frames == 0) Fail("no frames in " + path);
    return seconds / static_cast<double>(frames);
}

// The same work without the library: demuxing, the Annex B filter, audio
// decoded and resampled to 8000 Hz mono 16-bit, and one copy of each payload.
class PlainReader {
public:
    explicit PlainReader(const std::string& path) {
        AVFormatContext* pFormat = nullptr;
        if (avformat_open_input(&pFormat, path.c_str(), nullptr, nullptr) < 0) Fail("avformat_open_input " + path);
        format_.reset(pFormat);
        if (avformat_find_stream_info(pFormat, nullptr) < 0) Fail("avformat_find_stream_info " + path);
        video_ = av_find_best_stream(pFormat, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        audio_ = av_find_best_stream(pFormat, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (video_ < 0) Fail("no video in " + path);
        OpenFilter();
        if (audio_ >= 0) OpenAudio();
        packet_.reset(av_packet_alloc());
        frame_.reset(av_frame_alloc());
        buffer_.resize(4 << 20);
    }

    size_t ReadAll() {
        size_t frames = 0;
        AVPacket* pPacket = packet_.get();
        while (av_read_frame(format_.get(), pPacket) >= 0) {
            if (pPacket->stream_index == video_) {
                Filter(pPacket);
            } else if (pPacket->stream_index == audio_) {
                Decode(pPacket);
            } else {
                Copy(pPacket->data, pPacket->size);
            }
            av_packet_unref(pPacket);
            ++frames;
        }
        return frames;
    }

private:
    void OpenFilter() {
        AVBSFContext* pBsf = nullptr;
        if (av_bsf_alloc(av_bsf_get_by_name("h264_mp4toannexb"), &pBsf) < 0) Fail("bsf");
        bsf_.reset(pBsf);
        avcodec_parameters_copy(pBsf->par_in, format_->streams[video_]->codecpar);
        pBsf->time_base_in = format_->streams[video_]->time_base;
        if (av_bsf_init(pBsf) < 0) Fail("bsf init");
    }

    void OpenAudio() {
        const AVCodecParameters* pPar = format_->streams[audio_]->codecpar;
        const AVCodec* pCodec = avcodec_find_decoder(pPar->codec_id);
        codec_.reset(avcodec_alloc_context3(pCodec));
        if (codec_ == nullptr || avcodec_parameters_to_context(codec_.get(), pPar) < 0 ||
            avcodec_open2(codec_.get(), pCodec, nullptr) < 0) {
            Fail("audio decoder");
        }
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        SwrContext* pSwr = nullptr;
        if (swr_alloc_set_opts2(&pSwr, &mono, AV_SAMPLE_FMT_S16, 8000, &codec_->ch_layout, codec_->sample_fmt,
                                codec_->sample_rate, 0, nullptr) < 0) {
            Fail("resampler");
        }
        swr_.reset(pSwr);
        if (swr_init(pSwr) < 0) Fail("resampler init");
    }

    void Copy(const uint8_t* pData, int nSize) {
        if (nSize <= 0) return;
        if (static_cast<size_t>(nSize) > buffer_.size()) buffer_.resize(static_cast<size_t>(nSize));
        std::memcpy(buffer_.data(), pData, static_cast<size_t>(nSize));
    }

    void Filter(AVPacket* pPacket) {
        if (av_bsf_send_packet(bsf_.get(), pPacket) == 0 && av_bsf_receive_packet(bsf_.get(), pPacket) == 0) {
            Copy(pPacket->data, pPacket->size);
        }
        av_bsf_flush(bsf_.get());
    }

    void Decode(AVPacket* pPacket) {
        if (avcodec_send_packet(codec_.get(), pPacket) < 0) return;
        AVFrame* pFrame = frame_.get();
        if (avcodec_receive_frame(codec_.get(), pFrame) < 0) return;
        const int nCapacity = swr_get_out_samples(swr_.get(), pFrame->nb_samples);
        if (nCapacity > 0 && static_cast<size_t>(nCapacity) * 2 > buffer_.size()) buffer_.resize(nCapacity * 2u);
        uint8_t* pOut = buffer_.data();
        swr_convert(swr_.get(), &pOut, nCapacity, const_cast<const uint8_t**>(pFrame->extended_data),
                    pFrame->nb_samples);
        av_frame_unref(pFrame);
    }

    FormatContextPtr format_;
    BsfContextPtr bsf_;
    CodecContextPtr codec_;
    SwrContextPtr swr_;
    PacketPtr packet_;
    FramePtr frame_;
    std::vector<uint8_t> buffer_;
    int video_ = -1;
    int audio_ = -1;
};

double BaselineReadPerFrame(const std::string& path) {
    size_t frames = 0;
    const double seconds = SecondsOf([&] {
        PlainReader reader(path);
        frames = reader.ReadAll();
    });
    if (frames == 0) Fail("no packets in " + path);
    return seconds / static_cast<double>(frames);
}

void BenchRead(const std::string& withAudio, const std::string& videoOnly, int nRounds) {
    for (const auto& [label, path] :
         {std::pair{"read H.264+AAC (frames/s)", withAudio}, std::pair{"read H.264 only (frames/s)", videoOnly}}) {
        const std::string& file = path;  // a structured binding cannot be captured in C++17
        Print(Compare(
            label, nRounds, [&] { return OursReadPerFrame(file); }, [&] { return BaselineReadPerFrame(file); }, true,
            0.9));
    }
}

// ---- Key-frame steps ---------------------------------------------------------

struct Steps {
    std::vector<uint64_t> keyTimes;  // in the order the steps reached them
    double seconds = 0;
};

// Opens the file and reads its first frame; for backward steps it then
// steps forward to the last key frame, where they start.
ZAZAVO_HANDLE OpenForSteps(const std::string& path, bool bForward) {
    ZAZAVO_HANDLE handle = nullptr;
    if (ZAZAVO_FEOpenFile(path.c_str(), 0, 0, 0, 0, &handle) != 0) Fail("open " + path);
    FrameInfo frame{};
    if (ZAZAVO_FEReadFrame(handle, &frame, nullptr) != 0) Fail("read " + path);
    if (!bForward) {
        while (ZAZAVO_FEForwardIFrame(handle, &frame, nullptr) == 0) frame = FrameInfo{};
    }
    return handle;
}

// From the first frame forward to the last key frame, or from the last key
// frame backward to the first.
Steps StepThrough(const std::string& path, bool bForward) {
    ZAZAVO_HANDLE handle = OpenForSteps(path, bForward);
    FrameInfo frame{};
    Steps steps;
    steps.seconds = SecondsOf([&] {
        for (;;) {
            frame = FrameInfo{};
            const int result = bForward ? ZAZAVO_FEForwardIFrame(handle, &frame, nullptr)
                                        : ZAZAVO_FEBackwardIFrame(handle, &frame, nullptr);
            if (result != 0) break;
            steps.keyTimes.push_back(frame.nTimeStamp);
        }
    });
    ZAZAVO_FECloseFile(handle);
    if (steps.keyTimes.size() < 2) Fail("fewer than two key-frame steps in " + path);
    return steps;
}

// One seek to each key time and one read after it, from a reader prepared
// like the one that steps.
double SeekAndReadPerKey(const std::string& path, bool bForward, const std::vector<uint64_t>& keyTimes,
                         bool bKnowsKeys = false) {
    ZAZAVO_HANDLE handle = OpenForSteps(path, bForward && !bKnowsKeys);
    const double seconds = SecondsOf([&] {
        for (const uint64_t time : keyTimes) {
            FrameInfo frame{};
            if (ZAZAVO_FESeekIFrame(handle, time) != 0 || ZAZAVO_FEReadFrame(handle, &frame, nullptr) != 0) {
                Fail("seek and read " + path);
            }
        }
    });
    ZAZAVO_FECloseFile(handle);
    return seconds / static_cast<double>(keyTimes.size());
}

void BenchSteps(const std::string& path, int nRounds) {
    for (const bool bForward : {true, false}) {
        const std::vector<uint64_t> keys = StepThrough(path, bForward).keyTimes;
        Print(Compare(
            bForward ? "forward key-frame step (per step)" : "backward key-frame step (per step)", nRounds,
            [&] {
                const Steps steps = StepThrough(path, bForward);
                return steps.seconds / static_cast<double>(steps.keyTimes.size());
            },
            [&] { return SeekAndReadPerKey(path, bForward, keys); }, false, 3.0));
    }
    // The seeks of a reader that has stepped across the file already, so
    // that each is answered from the key frames it learned: a seek and the
    // reading of one packet, what a step costs where the demuxer's own seek
    // can be trusted to land on the next key frame.
    const std::vector<uint64_t> keys = StepThrough(path, true).keyTimes;
    Figure known = Compare(
        "  forward, against seeks of a reader that knows the key frames", nRounds,
        [&] {
            const Steps steps = StepThrough(path, true);
            return steps.seconds / static_cast<double>(steps.keyTimes.size());
        },
        [&] { return SeekAndReadPerKey(path, true, keys, true); }, false, 1e9);
    known.target = "reported";
    g_figures.back().target = "reported";
    Print(known);
}

// ---- File search -------------------------------------------------------------

int CountGroup(RecGroupInfo*, void* pUser) {
    ++*static_cast<size_t*>(pUser);
    return 0;
}

double OursSearch(const std::string& folder) {
    size_t groups = 0;
    const double seconds = SecondsOf([&] { ZAZAVO_SearchFile(folder.c_str(), &groups, CountGroup); });
    if (groups == 0) Fail("no groups in " + folder);
    return seconds;
}

// Lists the folder and reads each entry's attributes once.
double BaselineListing(const std::string& folder) {
    size_t entries = 0;
    const double seconds = SecondsOf([&] {
        DIR* pDir = ::opendir(folder.c_str());
        if (pDir == nullptr) Fail("opendir " + folder);
        while (const dirent* pEntry = ::readdir(pDir)) {
            struct stat info {};
            if (::stat((folder + pEntry->d_name).c_str(), &info) == 0) ++entries;
        }
        ::closedir(pDir);
    });
    if (entries == 0) Fail("empty " + folder);
    return seconds;
}

void BenchSearch(const std::string& media, const std::vector<int>& sizes, int nRounds) {
    std::vector<Figure> figures;
    for (const int nFiles : sizes) {
        const std::string folder = DayFolder(media, nFiles);
        if (folder.empty()) Fail("day folder of " + std::to_string(nFiles));
        figures.push_back(Compare(
            "search " + std::to_string(nFiles) + " recordings + snapshots", nRounds, [&] { return OursSearch(folder); },
            [&] { return BaselineListing(folder); }, false, 3.0));
        Print(figures.back());
    }
    if (sizes.size() < 2) return;
    // How the cost grows from the smallest folder to the largest: the
    // library's and, beside it, the listing's.
    const double dGrowth = figures.back().ours / figures.front().ours;
    const double dLimit = 1.2 * sizes.back() / sizes.front();
    char name[96];
    std::snprintf(name, sizeof(name), "search growth %d/%d (listing: %.1f)", sizes.back(), sizes.front(),
                  figures.back().baseline / figures.front().baseline);
    char target[32];
    std::snprintf(target, sizeof(target), "<= %.1f", dLimit);
    const Figure growth{name, figures.back().ours, figures.front().ours, dGrowth, target, dGrowth <= dLimit};
    g_figures.push_back(growth);
    Print(growth);
}

// A day folder whose recordings lie in sub-folders named like recordings:
// the scan enters each of them, and its cost must grow with the folders,
// not with their square. Twice the sub-folders may cost at most 2.6 times.
void BenchNestedSearch(const std::string& media, int nRounds) {
    const int sizes[2] = {1000, 2000};
    double seconds[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const std::string folder = NestedDayFolder(media, sizes[i], 10);
        if (folder.empty()) Fail("nested day folder of " + std::to_string(sizes[i]));
        OursSearch(folder);  // unmeasured: the folders in the page cache
        std::vector<double> rounds;
        for (int round = 0; round < nRounds; ++round) rounds.push_back(OursSearch(folder));
        seconds[i] = Median(rounds);
        std::printf("%-44s %10.3f ms\n", ("search " + std::to_string(sizes[i]) + " sub-folders *.flv of 10").c_str(),
                    seconds[i] * 1e3);
    }
    const double dGrowth = seconds[1] / seconds[0];
    const Figure growth{
        "nested search growth 2000/1000 sub-folders", seconds[1], seconds[0], dGrowth, "<= 2.6", dGrowth <= 2.6};
    g_figures.push_back(growth);
    Print(growth);
}

// ---- Memory of a large search ---------------------------------------------------

// The process's peak resident memory so far (VmHWM), in KiB; -1 when unknown.
long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmHWM:") == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

// The child's side: one search in a fresh process (plain: the folder; match:
// the group of one file), printing the peak before and after it and the
// number of groups reported.
int PeakChild(const std::string& kind, const std::string& path) {
    const long nBefore = PeakResidentKiB();
    size_t groups = 0;
    if (kind == "plain") {
        ZAZAVO_SearchFile(path.c_str(), &groups, CountGroup);
    } else {
        ZAZAVO_SearchMatchFile(path.c_str(), &groups, CountGroup);
    }
    std::printf("%ld %ld %zu\n", nBefore, PeakResidentKiB(), groups);
    return 0;
}

struct PeakMemory {
    double beforeMiB;  // the process's peak before the search
    double peakMiB;    // and after it
    double searchMiB;  // what the search added: peak - before
    size_t groups;
};

PeakMemory PeakOfOneSearch(const std::string& kind, const std::string& path) {
    const std::string command =
        "'" + std::filesystem::read_symlink("/proc/self/exe").string() + "' --peak-child " + kind + " '" + path + "'";
    FILE* pChild = ::popen(command.c_str(), "r");
    if (pChild == nullptr) Fail("running the " + kind + " search child");
    long nBefore = -1;
    long nPeak = -1;
    size_t groups = 0;
    if (std::fscanf(pChild, "%ld %ld %zu", &nBefore, &nPeak, &groups) != 3) nPeak = -1;
    if (::pclose(pChild) != 0 || nBefore <= 0 || nPeak <= 0) Fail(kind + " search child");
    return {nBefore / 1024.0, nPeak / 1024.0, (nPeak - nBefore) / 1024.0, groups};
}

// The median of three processes: a fresh process's own peak moves by some
// 0.2 MiB from run to run.
PeakMemory PeakOfSearch(const std::string& kind, const std::string& path) {
    std::vector<PeakMemory> runs;
    for (int i = 0; i < 3; ++i) runs.push_back(PeakOfOneSearch(kind, path));
    std::sort(runs.begin(), runs.end(),
              [](const PeakMemory& a, const PeakMemory& b) { return a.searchMiB < b.searchMiB; });
    return runs[1];
}

void PrintMemory(const std::string& name, const PeakMemory& memory, const std::string& target, bool bMet) {
    std::printf("%-44s peak %8.1f MiB, the search's own %.1f MiB (%zu groups)  target %-18s %s\n", name.c_str(),
                memory.peakMiB, memory.searchMiB, memory.groups, target.c_str(), bMet ? "met" : "MISSED");
    std::fflush(stdout);
    g_figures.push_back(Figure{name, memory.peakMiB, memory.beforeMiB, memory.peakMiB, target, bMet});
}

// Peak resident memory of a search through nFiles one-channel recordings (as
// many groups), each search in processes of its own. The match search finds
// one group in the same folder: what it adds may be no more than what the
// plain search adds, give or take the 0.5 MiB that fresh processes differ by.
void BenchMemory(const std::string& media, int nFiles) {
    std::string firstFile;
    const std::string folder = OneChannelFolder(media, nFiles, firstFile);
    if (folder.empty()) Fail("one-channel folder of " + std::to_string(nFiles));
    const PeakMemory plain = PeakOfSearch("plain", folder);
    const PeakMemory match = PeakOfSearch("match", firstFile);
    if (plain.groups != static_cast<size_t>(nFiles) || match.groups != 1) Fail("groups of the memory searches");
    const std::string label = std::to_string(nFiles) + " recordings";
    PrintMemory("peak memory, search of " + label, plain, "<= 150 MiB", plain.peakMiB <= 150);
    PrintMemory("peak memory, match search among " + label, match, "own <= plain's + 0.5",
                match.searchMiB <= plain.searchMiB + 0.5);
}

// ---- Opening -----------------------------------------------------------------

void BenchOpen(const std::string& media, const std::string& recording, int nRounds, int nPerRound) {
    const std::string noDuration = WithoutDuration(media, recording);
    if (noDuration.empty()) Fail("remuxing without duration");
    for (const auto& [label, path, limit] : {std::tuple{"open, container duration (per open)", recording, 1.5},
                                             std::tuple{"open, no container duration (per open)", noDuration, 0.0}}) {
        const auto ours = [&, path = path] {
            const std::vector<std::string> names = FreshNames(media, path, nPerRound);
            if (names.empty()) Fail("links to " + path);
            const double seconds = SecondsOf([&] {
                for (const std::string& name : names) {
                    ZAZAVO_HANDLE handle = nullptr;
                    if (ZAZAVO_FEOpenFile(name.c_str(), 0, 0, 0, 0, &handle) != 0) Fail("open " + name);
                    ZAZAVO_FECloseFile(handle);
                }
            });
            RemoveFiles(names);
            return seconds / nPerRound;
        };
        const auto baseline = [&, path = path] {
            const std::vector<std::string> names = FreshNames(media, path, nPerRound);
            if (names.empty()) Fail("links to " + path);
            const double seconds = SecondsOf([&] {
                for (const std::string& name : names) {
                    AVFormatContext* pFormat = nullptr;
                    if (avformat_open_input(&pFormat, name.c_str(), nullptr, nullptr) < 0) Fail("open " + name);
                    const FormatContextPtr format(pFormat);
                    if (avformat_find_stream_info(pFormat, nullptr) < 0) Fail("stream info " + name);
                }
            });
            RemoveFiles(names);
            return seconds / nPerRound;
        };
        Figure f = Compare(label, nRounds, ours, baseline, false, limit > 0 ? limit : 1e9);
        if (limit <= 0) {
            g_figures.back().target = "reported";
            f.target = "reported";
        }
        Print(f);
    }
}

// ---- File information ----------------------------------------------------------

// The child's side: prints the seconds of one search of the folder, the
// process's first ("first": the library knows nothing of the files yet) or
// its second ("repeat": a host showing the same day again). The library is
// warmed up first by a check that opens warmFile, a recording outside the
// folder, as a host that has played something has.
int SearchChild(const std::string& folder, const std::string& mode, const std::string& warmFile) {
    if (ZAZAVO_CheckFile(warmFile.c_str(), 0, 0, 1, nullptr, nullptr) != 0) Fail("check of " + warmFile);
    if (mode == "repeat") OursSearch(folder);
    std::printf("%.9f\n", OursSearch(folder));
    return 0;
}

// A copy of this program in its own folder under media, with Player.ini
// asking for the file information beside it, or with none.
std::string MakeHost(const std::string& media, const std::string& name, bool bReadFileInfo) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(media) / name;
    std::error_code error;
    fs::create_directories(folder, error);
    const fs::path host = folder / "dzo_bench";
    fs::copy_file(fs::read_symlink("/proc/self/exe"), host, fs::copy_options::overwrite_existing, error);
    if (error) Fail("copying the host to " + host.string());
    fs::remove(folder / "Player.ini", error);
    if (bReadFileInfo) std::ofstream(folder / "Player.ini") << "[Config]\nIsReadFileInfo=1\n";
    return host.string();
}

// Seconds of one search of folder run by the host copy (mode and warmFile:
// see SearchChild). With bCold the folder's pages are dropped first.
double SearchInHost(const std::string& host, const std::string& folder, const char* mode, bool bCold,
                    const std::string& warmFile) {
    if (bCold) DropCachedPages(folder);
    const std::string command = "'" + host + "' --search-child '" + folder + "' " + mode + " '" + warmFile + "'";
    FILE* pChild = ::popen(command.c_str(), "r");
    if (pChild == nullptr) Fail("running " + host);
    double seconds = -1;
    if (std::fscanf(pChild, "%lf", &seconds) != 1) seconds = -1;
    if (::pclose(pChild) != 0 || seconds <= 0) Fail("search in " + host);
    return seconds;
}

// Bytes and reads of one information open, against one opening for play.
void PrintInfoBytes(const std::string& recording) {
    auto pFacts = std::make_unique<RecFileFacts>();
    if (OpenRecFileForInfo(recording.c_str(), 1, 0, 0, 1, pFacts.get()) != 0) Fail("information of " + recording);
    CFileFLV play;
    if (play.Open(recording.c_str(), 1, 0, 0, 0) != 0) Fail("open " + recording);
    const double dMostReads = 2;
    const Figure reads{"reads per information open",
                       static_cast<double>(pFacts->nReads),
                       static_cast<double>(play.Input().ReadCount()),
                       static_cast<double>(pFacts->nReads) / dMostReads,
                       "<= 2",
                       static_cast<double>(pFacts->nReads) <= dMostReads};
    g_figures.push_back(reads);
    std::printf("%-44s ours %10.0f     open for play %10.0f                   target %-8s %s\n", reads.name.c_str(),
                reads.ours, reads.baseline, reads.target.c_str(), reads.met ? "met" : "MISSED");
    std::printf("%-44s ours %10llu B   open for play %10llu B\n", "bytes read per information open",
                static_cast<unsigned long long>(pFacts->nBytesRead),
                static_cast<unsigned long long>(play.Input().BytesRead()));
    std::fflush(stdout);
}

// The folder check with every file opened, against the same check of every
// file by its name alone (what the check does without opening).
void BenchCheckFolder(const std::string& folder, int nRounds) {
    std::vector<std::string> paths;
    if (DIR* pDir = ::opendir(folder.c_str())) {
        while (const dirent* pEntry = ::readdir(pDir)) {
            if (pEntry->d_name[0] != '.') paths.push_back(folder + pEntry->d_name);
        }
        ::closedir(pDir);
    }
    if (paths.empty()) Fail("empty " + folder);
    const auto ours = [&] {
        return SecondsOf([&] {
            if (ZAZAVO_CheckFolder(folder.c_str(), 0, 0, 1, nullptr, nullptr) != 1) Fail("a recording in " + folder);
        });
    };
    const auto baseline = [&] {
        return SecondsOf([&] {
            DIR* pDir = ::opendir(folder.c_str());
            if (pDir == nullptr) Fail("opendir " + folder);
            size_t nChecked = 0;
            while (const dirent* pEntry = ::readdir(pDir)) {
                if (pEntry->d_name[0] == '.') continue;
                if (ZAZAVO_CheckFile((folder + pEntry->d_name).c_str(), 0, 0, 0, nullptr, nullptr) != 0) Fail("name");
                ++nChecked;
            }
            ::closedir(pDir);
            if (nChecked != paths.size()) Fail("listing " + folder);
        });
    };
    Print(Compare("check folder of " + std::to_string(paths.size()) + " non-recordings, opening", nRounds, ours,
                  baseline, false, 3.0));
    // What any check of the files' contents costs at least: the same listing,
    // and each file opened and its first 4 KB read.
    const auto firstBytes = [&] {
        return SecondsOf([&] {
            DIR* pDir = ::opendir(folder.c_str());
            if (pDir == nullptr) Fail("opendir " + folder);
            char head[4096];
            while (const dirent* pEntry = ::readdir(pDir)) {
                if (pEntry->d_name[0] == '.') continue;
                const int fd = ::open((folder + pEntry->d_name).c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0 || ::read(fd, head, sizeof head) != static_cast<ssize_t>(sizeof head)) Fail("reading");
                ::close(fd);
            }
            ::closedir(pDir);
        });
    };
    Figure f = Compare("  the same, against reading 4 KB of each", nRounds, ours, firstBytes, false, 1e9);
    g_figures.back().target = "reported";
    f.target = "reported";
    Print(f);
}

// The folder check over files named like recordings that hold noise.
void BenchCheckNoise(const std::string& media, int nNoiseFiles, int nRounds) {
    const std::string noise = NoiseFolder(media, nNoiseFiles, 100000);
    if (noise.empty()) Fail("folder of non-recordings");
    BenchCheckFolder(noise, nRounds);
}

// The search with file information against the same search without, each
// the first search of a fresh host process: over links to one recording,
// over distinct files with their pages cached and dropped, and searched a
// second time in the same process (the information of unchanged files is
// kept).
void BenchInfo(const std::string& media, const std::string& recording, const std::string& small, int nGroups,
               int nNoiseFiles, int nRounds) {
    const std::string linked = LinkedDayFolder(media, recording, nGroups);
    if (linked.empty()) Fail("day folder of links to " + recording);
    const std::string copied = LinkedDayFolder(media, small, nGroups, true);
    if (copied.empty()) Fail("day folder of copies of " + small);
    const std::string infoHost = MakeHost(media, "host_info", true);
    const std::string plainHost = MakeHost(media, "host_plain", false);
    const std::string groups = "search " + std::to_string(nGroups) + " groups";
    const auto compareHosts = [&](const std::string& name, const std::string& folder, const char* mode, bool bCold,
                                  double dLimit) {
        Print(Compare(
            name, nRounds, [&] { return SearchInHost(infoHost, folder, mode, bCold, small); },
            [&] { return SearchInHost(plainHost, folder, mode, bCold, small); }, false, dLimit));
    };
    compareHosts(groups + ", file information", linked, "first", false, 2.0);
    compareHosts(groups + " of distinct files, information", copied, "first", false, 1.5);
    compareHosts("  the same, pages dropped before each", copied, "first", true, 1.5);
    compareHosts("  the same day searched again, information", copied, "repeat", false, 1.2);
    PrintInfoBytes(recording);
    BenchCheckNoise(media, nNoiseFiles, nRounds);
}

// The cost of every key-frame step on one recording: forward from the first
// key frame to the last, then backward to the first.
struct StepCosts {
    int nSteps[2] = {0, 0};  // forward, backward
    uint64_t nMostSeeks[2] = {0, 0};
    uint64_t nMostReads[2] = {0, 0};
    double dSlowestMs[2] = {0, 0};
};

void CorpusStepCost(const std::string& path, const std::string& name) {
    ZAZAVO_HANDLE handle = nullptr;
    if (ZAZAVO_FEOpenFile(path.c_str(), 1, 0, 0, 0, &handle) != 0) {
        std::printf("corpus %-34s not opened\n", name.c_str());
        return;
    }
    const CFileFLV* reader =
        dynamic_cast<const CFileFLV*>(CRecFileCache::Instance().FindReader(HandleNumber(handle)).get());
    FrameInfo frame{};
    bool bKey = false;
    for (int n = 0; n < 100000 && !bKey; ++n) {
        frame = FrameInfo{};
        if (ZAZAVO_FEReadFrame(handle, &frame, nullptr) != 0) break;
        bKey = (frame.nFrameType == 0 || frame.nFrameType == 4) && frame.nDataLen > 0;
    }
    StepCosts costs;
    for (int direction = 0; direction < 2 && bKey; ++direction) {
        // A step that answers the same frame again ends the walk; so does a
        // bound well above any corpus file's key-frame count.
        uint64_t lastTime = frame.nTimeStamp;
        for (int step = 0; step < 2000; ++step) {
            const uint64_t seeks = reader ? reader->Counts().nSeeks : 0;
            const uint64_t reads = reader ? reader->Counts().nPacketsRead : 0;
            frame = FrameInfo{};
            int result = 0;
            const double seconds = SecondsOf([&] {
                result = direction == 0 ? ZAZAVO_FEForwardIFrame(handle, &frame, nullptr)
                                        : ZAZAVO_FEBackwardIFrame(handle, &frame, nullptr);
            });
            costs.dSlowestMs[direction] = std::max(costs.dSlowestMs[direction], seconds * 1000);
            if (reader) {
                costs.nMostSeeks[direction] = std::max(costs.nMostSeeks[direction], reader->Counts().nSeeks - seeks);
                costs.nMostReads[direction] =
                    std::max(costs.nMostReads[direction], reader->Counts().nPacketsRead - reads);
            }
            if (result != 0) break;
            ++costs.nSteps[direction];
            if (frame.nTimeStamp == lastTime) break;
            lastTime = frame.nTimeStamp;
        }
    }
    ZAZAVO_FECloseFile(handle);
    if (!bKey) {
        std::printf("corpus %-34s no key frame read\n", name.c_str());
        return;
    }
    std::printf(
        "corpus %-34s forward %3d steps, most seeks %6llu, reads %6llu, slowest %7.1f ms;"
        " backward %3d steps, most seeks %6llu, reads %6llu, slowest %7.1f ms\n",
        name.c_str(), costs.nSteps[0], static_cast<unsigned long long>(costs.nMostSeeks[0]),
        static_cast<unsigned long long>(costs.nMostReads[0]), costs.dSlowestMs[0], costs.nSteps[1],
        static_cast<unsigned long long>(costs.nMostSeeks[1]), static_cast<unsigned long long>(costs.nMostReads[1]),
        costs.dSlowestMs[1]);
}

void CorpusStepCosts(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            struct stat st {};
            if (!name.empty() && name[0] != '.' && stat((folder + "/" + name).c_str(), &st) == 0 &&
                S_ISREG(st.st_mode)) {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    if (names.empty()) Fail("no recording in the samples folder " + folder);
    std::sort(names.begin(), names.end());
    std::printf("key-frame step cost on the %zu recordings of %s\n", names.size(), folder.c_str());
    for (const std::string& name : names) CorpusStepCost(folder + "/" + name, name);
}

struct Options {
    bool bQuick = false;
    std::string samples;
    std::string media = "bench-media";
    std::string only;
    int nRounds = 0;
    std::string searchChild;  // the folder that a host copy searches
    std::string searchMode;   // and which of its searches it measures
    std::string warmFile;     // after a check of this recording
    std::string peakChild;    // "plain" or "match": the search whose memory a child measures
    std::string peakPath;     // its folder or file
};

// The sets that --only names.
const std::vector<std::string> kSets = {"read", "steps", "search", "nested", "memory",
                                        "open", "info",  "check",  "corpus"};

// A command line that asks for nothing the program can do: the usage on
// standard error and status 2, before anything is made or measured.
[[noreturn]] void UsageError(const std::string& what) {
    std::string sets;
    for (const std::string& set : kSets) sets += (sets.empty() ? "" : "|") + set;
    std::fprintf(stderr,
                 "dzo_bench: %s\nusage: dzo_bench [--quick] [--media DIR] [--only %s] [--rounds N] [--samples DIR]\n",
                 what.c_str(), sets.c_str());
    std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick") {
            options.bQuick = true;
        } else if (arg == "--media" && i + 1 < argc) {
            options.media = argv[++i];
        } else if (arg == "--only" && i + 1 < argc) {
            options.only = argv[++i];
        } else if (arg == "--rounds" && i + 1 < argc) {
            options.nRounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--search-child" && i + 3 < argc) {
            options.searchChild = argv[++i];
            options.searchMode = argv[++i];
            options.warmFile = argv[++i];
        } else if (arg == "--peak-child" && i + 2 < argc) {
            options.peakChild = argv[++i];
            options.peakPath = argv[++i];
        } else if (arg == "--samples" && i + 1 < argc) {
            options.samples = argv[++i];
        } else {
            UsageError("unknown argument " + arg);
        }
    }
    if (options.samples.empty()) {
        const char* samples = std::getenv("DZO_SAMPLES");
        if (samples != nullptr) options.samples = samples;
    }
    if (!options.only.empty() && std::find(kSets.begin(), kSets.end(), options.only) == kSets.end()) {
        UsageError("unknown benchmark set '" + options.only + "'");
    }
    if (options.only == "corpus" && options.samples.empty()) {
        UsageError("the corpus set reads real recordings: give --samples DIR or set DZO_SAMPLES");
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = ParseOptions(argc, argv);
        av_log_set_level(AV_LOG_QUIET);
        if (!options.searchChild.empty()) return SearchChild(options.searchChild, options.searchMode, options.warmFile);
        if (!options.peakChild.empty()) return PeakChild(options.peakChild, options.peakPath);
        if (std::system(("mkdir -p '" + options.media + "'").c_str()) != 0) Fail("media folder " + options.media);
        const BenchSizes sizes =
            options.bQuick ? BenchSizes{8.0, 320, 240, {100, 1000}} : BenchSizes{60.0, 1280, 720, {1000, 10000}};
        const int nRounds = options.nRounds > 0 ? options.nRounds : (options.bQuick ? 3 : 7);
        const auto wanted = [&](const char* name) { return options.only.empty() || options.only == name; };
        std::printf("%s run, %d rounds, recordings %gs %dx%d\n", options.bQuick ? "quick" : "full", nRounds,
                    sizes.seconds, sizes.width, sizes.height);
        const std::string withAudio = StepRecording(options.media, sizes, true);
        const std::string videoOnly = StepRecording(options.media, sizes, false);
        if (withAudio.empty() || videoOnly.empty()) Fail("making the recordings");
        if (wanted("read")) BenchRead(withAudio, videoOnly, nRounds);
        if (wanted("steps")) BenchSteps(withAudio, nRounds);
        if (wanted("search")) BenchSearch(options.media, sizes.searchFiles, nRounds);
        if (wanted("nested")) BenchNestedSearch(options.media, nRounds);
        if (wanted("memory")) BenchMemory(options.media, 100000);
        if (wanted("open")) BenchOpen(options.media, withAudio, nRounds, options.bQuick ? 5 : 20);
        if (wanted("info")) {
            // A day of one-minute recordings of a 704x576 recorder, four channels.
            const BenchSizes infoSizes = options.bQuick ? sizes : BenchSizes{60.0, 704, 576, {}};
            const std::string recording = options.bQuick ? withAudio : StepRecording(options.media, infoSizes, true);
            // The distinct files are small: what they cost is their count.
            const std::string small = StepRecording(options.media, BenchSizes{4.0, 160, 120, {}}, true);
            if (recording.empty() || small.empty()) Fail("making the recordings of the file information");
            BenchInfo(options.media, recording, small, options.bQuick ? 100 : 1440, options.bQuick ? 100 : 1000,
                      nRounds);
        }
        if (options.only == "check") BenchCheckNoise(options.media, options.bQuick ? 100 : 1000, nRounds);
        if (wanted("corpus") && !options.samples.empty()) CorpusStepCosts(options.samples);
        const size_t missed = std::count_if(g_figures.begin(), g_figures.end(), [](const Figure& f) { return !f.met; });
        std::printf("%zu of %zu figures met their targets\n", g_figures.size() - missed, g_figures.size());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "dzo_bench: %s\n", error.what());
        return 1;
    }
}
