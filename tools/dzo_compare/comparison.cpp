/*
 * Checks one recording against FFmpeg's reading of the same file, or of a separate reference file.
 * It prints one PASS, FAIL or SKIP line per check and returns the number of FAILs. CompareFile
 * opens the file through the library and steps through key frames forward and then backward. It
 * then reads every frame once from the start to gather video bytes, picture and sample counts,
 * steps back from the end, seeks to chosen times, and finally weighs duration and frame rate
 * against FFmpeg's packets. Each library call runs under an alarm; a call that hangs prints a FAIL
 * line and ends the process with status 3. Times on each side are taken relative to that side's
 * first key frame.
 */
#include "dzo_compare/comparison.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "duruzuruz_ova.h"
#include "dzo_compare/annexb_match.h"
#include "dzo_compare/enhanced_flv_view.h"
#include "dzo_compare/ffmpeg_view.h"
#include "interface/reader_handle.h"
#include "reader/file_flv.h"
#include "reader/rec_file_cache.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Video packets below which the packets give no rate worth comparing.
constexpr size_t kMinPacketsForRate = 8;

// Two key times agree when they are at most this far apart; the key steps, the step from the end
// and the seeks all use it.
constexpr int64_t kKeyTolerance = 1000;  // 1 ms, in microseconds
// Caps every frame-reading loop, so a reader that never reports an end still stops.
constexpr long long kMaxFrames = 20000000;

// --- watchdog: one library call at a time, bounded by alarm() -------------

char g_watchLine[512];
// Kept beside the line so that the signal handler need only call write.
size_t g_watchLength = 0;

// Calls only write and _exit, so the handler uses no stdio or heap. The watch flushed stdout when
// it was armed, so this line follows every earlier report line.
extern "C" void OnWatchdog(int) {
    ssize_t written = write(STDOUT_FILENO, g_watchLine, g_watchLength);
    (void)written;
    _exit(3);
}

class Watch {
public:
    // The FAIL line is formatted before the alarm is armed, because the handler cannot format
    // anything.
    Watch(const std::string& file, const char* check, const char* call, unsigned seconds) {
        const int n = std::snprintf(g_watchLine, sizeof g_watchLine, "FAIL %-16s %s  %s did not answer within %u s\n",
                                    check, file.c_str(), call, seconds);
        // snprintf returns the length it would have written, so a truncated line is clamped to the
        // buffer without its terminator, and an error gives 0.
        g_watchLength = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof g_watchLine - 1);
        std::fflush(stdout);
        std::signal(SIGALRM, OnWatchdog);
        // alarm replaces any pending alarm, so only one Watch may be live at a time; a nested one
        // would cancel the outer one.
        alarm(seconds);
    }
    // Disarms the alarm when the scope ends, so the watch covers only the code inside that scope.
    ~Watch() { alarm(0); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
};

// --- output ----------------------------------------------------------------

struct Report {
    std::string file;
    int failures = 0;
    void Line(const char* status, const char* check, const std::string& detail) {
        // Only FAIL lines count; PASS and SKIP are just printed. The flush keeps every printed
        // line if a watchdog exit follows.
        if (std::strcmp(status, "FAIL") == 0) ++failures;
        std::printf("%s %-16s %s  %s\n", status, check, file.c_str(), detail.c_str());
        std::fflush(stdout);
    }
};

// Microseconds shown as seconds with three decimals, e.g. 1500000 gives "1.500".
std::string Seconds(int64_t microseconds) {
    char text[48];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(microseconds) / 1e6);
    return text;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Output longer than 1023 characters is cut short.
std::string Format(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// --- the library's side ------------------------------------------------------

struct StepCost {
    // The largest seek and packet-read counts that any single step caused; bKnown is set only when
    // a reader's counts could be read.
    uint64_t nMostSeeks = 0;
    uint64_t nMostReads = 0;
    double dSlowestMs = 0;
    bool bKnown = false;
};

// One key-frame step's answer, in the library's microseconds.
struct StepAnswer {
    int64_t nTime = 0;
    bool bKey = false;
    // A frame delivered with a zero-length payload.
    bool bEmpty = false;
};

bool IsVideo(const FrameInfo& f) {
    return f.nFrameType == ZAZAVO_FRAME_VIDEO_KEY || f.nFrameType == ZAZAVO_FRAME_VIDEO ||
           f.nFrameType == ZAZAVO_FRAME_PICTURE_KEY || f.nFrameType == ZAZAVO_FRAME_PICTURE;
}
bool IsKey(const FrameInfo& f) {
    return f.nFrameType == ZAZAVO_FRAME_VIDEO_KEY || f.nFrameType == ZAZAVO_FRAME_PICTURE_KEY;
}

// Owns one library handle and closes it on destruction; copying is deleted so the handle is never
// closed twice. Every call it makes runs under a Watch that names the check.
class LibraryFile {
public:
    LibraryFile(const std::string& path, const std::string& name, unsigned seconds)
        : path_(path), name_(name), seconds_(seconds) {}
    ~LibraryFile() {
        if (handle_ != nullptr) ZAZAVO_FECloseFile(handle_);
    }
    LibraryFile(const LibraryFile&) = delete;
    LibraryFile& operator=(const LibraryFile&) = delete;

    bool Open(double* ms) {
        const auto start = std::chrono::steady_clock::now();
        Watch watch(name_, "open", "ZAZAVO_FEOpenFile", seconds_);
        const int result = ZAZAVO_FEOpenFile(path_.c_str(), 1, 0, 0, 0, &handle_);
        *ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // A failed open leaves no handle, so the destructor does not close one.
        if (result != 0) handle_ = nullptr;
        return result == 0;
    }
    ZAZAVO_HANDLE handle() const { return handle_; }
    // The reader behind the handle, for its seek and read counts.
    const CFileFLV* reader() const {
        // Looks up the reader for this handle in the cache; the cast gives null when the reader is
        // not a CFileFLV, and the step costs then stay unknown.
        return dynamic_cast<const CFileFLV*>(CRecFileCache::Instance().FindReader(HandleNumber(handle_)).get());
    }

    int Call(const char* check, const char* call, int (*fn)(ZAZAVO_HANDLE, FrameInfo*, FrameInfo*), FrameInfo* f,
             StepCost* cost) {
        // The counts are sampled before the call and again after it; the difference is the cost of
        // this one step.
        const CFileFLV* r = reader();
        const uint64_t seeks = r ? r->Counts().nSeeks : 0;
        const uint64_t reads = r ? r->Counts().nPacketsRead : 0;
        const auto start = std::chrono::steady_clock::now();
        int result;
        {
            // The inner block ends the watch as soon as the library answers, so the measuring
            // below is not covered by the alarm.
            Watch watch(name_, check, call, seconds_);
            *f = FrameInfo{};
            result = fn(handle_, f, nullptr);
        }
        if (cost != nullptr) {
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            cost->dSlowestMs = std::max(cost->dSlowestMs, ms);
            if (r) {
                cost->bKnown = true;
                cost->nMostSeeks = std::max(cost->nMostSeeks, r->Counts().nSeeks - seeks);
                cost->nMostReads = std::max(cost->nMostReads, r->Counts().nPacketsRead - reads);
            }
        }
        return result;
    }
    // Passes no StepCost, so plain reads are not measured.
    int Read(const char* check, FrameInfo* f) {
        return Call(check, "ZAZAVO_FEReadFrame", ZAZAVO_FEReadFrame, f, nullptr);
    }

    int Seek(const char* check, uint64_t time) {
        Watch watch(name_, check, "ZAZAVO_FESeekIFrame", seconds_);
        return ZAZAVO_FESeekIFrame(handle_, time);
    }
    int SeekBegin(const char* check) {
        Watch watch(name_, check, "ZAZAVO_FESeekBegin", seconds_);
        return ZAZAVO_FESeekBegin(handle_);
    }

private:
    std::string path_;
    std::string name_;
    unsigned seconds_;
    ZAZAVO_HANDLE handle_ = nullptr;
};

// For example: "slowest step 12 ms, most seeks in one step 1, most packet reads 30".
std::string CostText(const StepCost& cost) {
    std::string text = Format("slowest step %.0f ms", cost.dSlowestMs);
    if (cost.bKnown) {
        text +=
            Format(", most seeks in one step %llu, most packet reads %llu",
                   static_cast<unsigned long long>(cost.nMostSeeks), static_cast<unsigned long long>(cost.nMostReads));
    }
    return text;
}

// Compares the step answers (relative to the library's first key frame) with
// the expected key times (relative to FFmpeg's first key packet).
bool SameTimes(const std::vector<StepAnswer>& got, const std::vector<int64_t>& expected, std::string* detail) {
    // Counts the leading answers that match, stopping at the first one that is not a key frame, is
    // empty, or is more than 1 ms off.
    size_t i = 0;
    for (; i < got.size() && i < expected.size(); ++i) {
        if (!got[i].bKey || got[i].bEmpty || std::llabs(got[i].nTime - expected[i]) > kKeyTolerance) break;
    }
    *detail = Format("%zu of %zu key frames", i, expected.size());
    // Passes only when both lists end at the same place. Otherwise the detail names the first
    // mismatch, or the first extra or missing key.
    if (i == got.size() && i == expected.size()) return true;
    if (i < got.size() && i < expected.size()) {
        *detail +=
            Format(", #%zu: got %s s%s%s, expected %s s", i + 1, Seconds(got[i].nTime).c_str(),
                   got[i].bKey ? "" : " (not key)", got[i].bEmpty ? " (empty)" : "", Seconds(expected[i]).c_str());
    } else if (i < expected.size()) {
        *detail += Format(", stopped after %zu; next expected %s s", got.size(), Seconds(expected[i]).c_str());
    } else {
        *detail += Format(", then %zu more, first at %s s%s", got.size() - i, Seconds(got[i].nTime).c_str(),
                          got[i].bEmpty ? " (empty)" : "");
    }
    return false;
}

// First expected key time at or after t (relative); -1 when none.
int64_t FirstKeyFrom(const std::vector<int64_t>& keys, int64_t t) {
    // Returns the first match in list order, so the key list is expected to be in ascending order.
    for (int64_t k : keys) {
        if (k >= t) return k;
    }
    return -1;
}

}  // namespace

int CompareFile(const std::string& path, const CompareOptions& options) {
    av_log_set_level(AV_LOG_QUIET);  // damaged files make FFmpeg talk; the lines below say what counts
    Report report;
    const size_t slash = path.find_last_of('/');
    // The base name is used in every report line and in the watchdog's FAIL line.
    report.file = slash == std::string::npos ? path : path.substr(slash + 1);
    // With no reference given, FFmpeg reads the same file as the library.
    const std::string referencePath = options.referencePath.empty() ? path : options.referencePath;
    FfmpegView ff = ReadFfmpegView(referencePath);
    // Enhanced FLV video is held against its tags: FFmpeg 5.1 cannot read it.
    EnhancedFlvVideo enhanced;
    // The enhanced tags are tried only when FFmpeg read the file without error, and they are then
    // handed to ff.
    const bool bEnhanced = ff.error.empty() && ReadEnhancedFlvVideo(referencePath, &enhanced);
    if (bEnhanced) UseEnhancedFlvVideo(enhanced, &ff);

    LibraryFile lib(path, report.file, options.nStepSeconds);
    double openMs = 0;
    if (!lib.Open(&openMs)) {
        // A refusal is a SKIP only when FFmpeg read the file and found no video; any other refusal
        // is a FAIL, with FFmpeg's error added when it has one.
        if (ff.error.empty() && !ff.bHasVideo) {
            report.Line("SKIP", "open", "refused by the library: FFmpeg finds no video stream");
        } else {
            report.Line("FAIL", "open", "refused by the library" + (ff.error.empty() ? "" : " (" + ff.error + ")"));
        }
        return report.failures;
    }
    report.Line("PASS", "open", Format("opened in %.0f ms", openMs));
    // Once the library has opened the file, an FFmpeg error is itself a FAIL and ends the checks.
    if (!ff.error.empty()) {
        report.Line("FAIL", "ffmpeg", ff.error);
        return report.failures;
    }

    OpenFileInfo info{};
    ZAZAVO_FEGetFileInfo(lib.handle(), &info);
    const std::vector<int64_t> ffKeysAbs = FfmpegKeyTimes(ff);
    std::vector<int64_t> keys;  // relative to FFmpeg's first key packet
    keys.reserve(ffKeysAbs.size());
    // front() is reached only from inside the loop, so it is never called on an empty list.
    for (int64_t k : ffKeysAbs) keys.push_back(k - ffKeysAbs.front());
    const double packetRate = FfmpegPacketRate(ff);
    // One frame's length in microseconds, e.g. 25 packets per second gives 40000. With no packet
    // rate, 40000 is used.
    const int64_t frameInterval = packetRate > 0 ? static_cast<int64_t>(1e6 / packetRate) : 40000;

    // Key frames: the first one read after opening, then every forward step,
    // then every backward step from there.
    FrameInfo f{};
    int64_t libFirstKey = -1;
    // Skips leading frames that are not key frames or that are empty; the first key frame with a
    // payload becomes the origin of every later library time.
    for (long long n = 0; n < kMaxFrames; ++n) {
        if (lib.Read("keys.forward", &f) != 0) break;
        if (IsKey(f) && f.nDataLen > 0) {
            libFirstKey = static_cast<int64_t>(f.nTimeStamp);
            break;
        }
    }
    // Allows twice the expected steps plus 16, e.g. 36 steps for 10 keys, so a reader that keeps
    // answering still stops while its extra answers are still reported.
    const size_t stepCap = keys.size() * 2 + 16;
    // With no FFmpeg key frame, the forward check passes only when the library read none either.
    if (keys.empty()) {
        report.Line(libFirstKey < 0 ? "PASS" : "FAIL", "keys.forward",
                    libFirstKey < 0 ? "FFmpeg flags no key frame; the library reads none either"
                                    : "FFmpeg flags no key frame, the library delivered one");
    } else if (libFirstKey < 0) {
        report.Line("FAIL", "keys.forward", "ReadFrame delivered no key frame with a payload");
    }
    if (!keys.empty() && libFirstKey >= 0) {
        StepCost forwardCost;
        std::vector<StepAnswer> forward;
        int64_t last = 0;
        // Stops at the first non-zero answer, at the first step that does not move forward, or at
        // the cap.
        while (forward.size() < stepCap) {
            if (lib.Call("keys.forward", "ZAZAVO_FEForwardIFrame", ZAZAVO_FEForwardIFrame, &f, &forwardCost) != 0)
                break;
            const int64_t t = static_cast<int64_t>(f.nTimeStamp) - libFirstKey;
            forward.push_back({t, IsKey(f), f.nDataLen == 0});
            if (t <= last) break;  // no progress: stop here, the list already differs
            last = t;
        }
        std::string detail;
        // keys[0] is left out of the expected list because reading after the open already consumed
        // the first key frame.
        const bool forwardOk = SameTimes(forward, std::vector<int64_t>(keys.begin() + 1, keys.end()), &detail);
        report.Line(forwardOk ? "PASS" : "FAIL", "keys.forward", detail + "; " + CostText(forwardCost));

        // Backward from where the forward steps ended.
        const int64_t origin = forward.empty() ? 0 : forward.back().nTime;
        // Expected backward answers are the keys more than 1 ms before the origin, latest first:
        // with keys at 0, 2 and 4 s and an origin of 4 s, they are 2 s and 0 s.
        std::vector<int64_t> expected;
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
            if (*it < origin - kKeyTolerance) expected.push_back(*it);
        }
        StepCost backwardCost;
        std::vector<StepAnswer> backward;
        // Starts just past the origin, so a first answer at the origin itself does not count as a
        // lack of progress.
        last = origin + 1;
        bool repeatedOrigin = false;
        while (backward.size() < stepCap) {
            if (lib.Call("keys.backward", "ZAZAVO_FEBackwardIFrame", ZAZAVO_FEBackwardIFrame, &f, &backwardCost) != 0) {
                break;
            }
            const int64_t t = static_cast<int64_t>(f.nTimeStamp) - libFirstKey;
            // A failed forward step may leave the reader past the last key
            // frame; the step back then finds that key frame again.
            if (backward.empty() && std::llabs(t - origin) <= kKeyTolerance && IsKey(f)) {
                // Only an answer made while nothing has been kept yet is treated as the origin
                // found again; it is not recorded.
                repeatedOrigin = true;
                continue;
            }
            backward.push_back({t, IsKey(f), f.nDataLen == 0});
            // Stops when a step does not move backward.
            if (t >= last) break;
            last = t;
        }
        const bool backwardOk = SameTimes(backward, expected, &detail);
        report.Line(backwardOk ? "PASS" : "FAIL", "keys.backward",
                    "from " + Seconds(origin) + " s: " + detail + (repeatedOrigin ? " (after the origin again)" : "") +
                        "; " + CostText(backwardCost));
    }

    // One pass from the start: bytes or pictures, PCM samples, and the
    // backward step from the end of the file.
    std::string bytes;
    long long pictures = 0, samples = 0, frames = 0;
    int64_t lastTime = 0;
    // Rewinds after the key-frame steps; the read pass still runs when the rewind fails, and the
    // failure is reported after it.
    const bool rewound = lib.SeekBegin("read") == 0;
    for (; frames < kMaxFrames; ++frames) {
        if (lib.Read("read", &f) != 0) break;
        // The last frame's time becomes the origin for the step back from the end.
        lastTime = static_cast<int64_t>(f.nTimeStamp);
        // A picture record counts even when empty: a host counts it as a
        // picture, and the decoder gave none.
        if (f.nFrameType == ZAZAVO_FRAME_PICTURE_KEY || f.nFrameType == ZAZAVO_FRAME_PICTURE) ++pictures;
        // Empty frames add nothing to the bytes or the samples.
        if (f.pData == nullptr || f.nDataLen == 0) continue;
        if (f.nFrameType == ZAZAVO_FRAME_VIDEO_KEY || f.nFrameType == ZAZAVO_FRAME_VIDEO) {
            bytes.append(reinterpret_cast<const char*>(f.pData), f.nDataLen);
        } else if (f.nFrameType == ZAZAVO_FRAME_AUDIO) {
            // Counts two bytes per sample, so 320 bytes give 160 samples, which is 20 ms at 8000
            // Hz.
            samples += f.nDataLen / 2;
        }
    }
    if (!rewound) report.Line("FAIL", "read", "ZAZAVO_FESeekBegin answered non-zero");

    if (!ff.bHasVideo) {
        report.Line("SKIP", "video", "FFmpeg finds no video stream");
    } else if (ff.videoCodec == "h264" || ff.videoCodec == "hevc" || ff.videoCodec == "mpeg4") {
        std::string expected, error;
        const bool bReference = bEnhanced ? EnhancedFlvAnnexB(enhanced, &expected, &error)
                                          : FfmpegVideoBytes(referencePath, ff.videoCodec, &expected, &error);
        if (!bReference) {
            report.Line("SKIP", "video.bytes", "no reference: " + error);
        } else {
            const AnnexBMatch match = MatchAnnexB(bytes, expected, ff.videoCodec);
            // An exact match and a match that differs only by repeated parameter sets both pass,
            // with different details.
            if (match.bSame && match.nRepeatedParameterSets == 0) {
                report.Line("PASS", "video.bytes",
                            Format("%zu bytes identical (%s)", bytes.size(), ff.videoCodec.c_str()));
            } else if (match.bSame) {
                report.Line("PASS", "video.bytes",
                            Format("%zu bytes, FFmpeg %zu (%s): identical but for %zu parameter sets repeated before "
                                   "key frames (each packet filtered on its own)",
                                   bytes.size(), expected.size(), ff.videoCodec.c_str(), match.nRepeatedParameterSets));
            } else {
                report.Line("FAIL", "video.bytes",
                            Format("%zu bytes, FFmpeg %zu (%s); first difference at byte %zu", bytes.size(),
                                   expected.size(), ff.videoCodec.c_str(), match.nFirstDifference));
            }
        }
    } else if (ff.videoCodec == "none") {
        report.Line("SKIP", "video",
                    Format("FFmpeg has no codec for this video stream (library: %zu bytes, %lld pictures)",
                           bytes.size(), pictures));
    } else {
        // For other codecs only the number of pictures is compared; a negative count means FFmpeg
        // has no decoder.
        const long long expected = bEnhanced ? EnhancedFlvPictureCount(enhanced) : FfmpegPictureCount(referencePath);
        if (expected < 0) {
            report.Line("SKIP", "video.pictures", "FFmpeg has no decoder for " + ff.videoCodec);
        } else {
            report.Line(pictures == expected ? "PASS" : "FAIL", "video.pictures",
                        Format("%lld pictures, FFmpeg decodes %lld (%s)", pictures, expected, ff.videoCodec.c_str()));
        }
    }

    // The step back from the end of the file finds the last key frame.
    if (!keys.empty() && libFirstKey >= 0) {
        // The read pass has left the reader at the end. The expected answer is the last key more
        // than 1 ms before it: with keys at 0, 2 and 4 s and a last frame at 5.96 s, the answer
        // should be 4 s.
        const int64_t origin = lastTime - libFirstKey;
        int64_t expected = -1;
        for (int64_t k : keys) {
            if (k < origin - kKeyTolerance) expected = k;
        }
        // A single backward step, made straight after the full read.
        const int result = lib.Call("keys.from_end", "ZAZAVO_FEBackwardIFrame", ZAZAVO_FEBackwardIFrame, &f, nullptr);
        const int64_t t = static_cast<int64_t>(f.nTimeStamp) - libFirstKey;
        // When no key frame lies before the end, a non-zero answer is the passing one.
        if (expected < 0) {
            report.Line(result != 0 ? "PASS" : "FAIL", "keys.from_end",
                        Format("from %s s: no key frame before; answered %d", Seconds(origin).c_str(), result));
        } else if (result != 0) {
            report.Line("FAIL", "keys.from_end",
                        Format("from %s s: answered %d, expected the key frame at %s s", Seconds(origin).c_str(),
                               result, Seconds(expected).c_str()));
        } else {
            const bool ok = IsKey(f) && f.nDataLen > 0 && std::llabs(t - expected) <= kKeyTolerance;
            report.Line(ok ? "PASS" : "FAIL", "keys.from_end",
                        Format("from %s s: got %s s%s, expected %s s", Seconds(origin).c_str(), Seconds(t).c_str(),
                               IsKey(f) && f.nDataLen > 0 ? "" : " (not a key frame with a payload)",
                               Seconds(expected).c_str()));
        }
    }

    // Seeks: just before some key frames (half a frame), and between two.
    if (!keys.empty() && libFirstKey >= 0) {
        std::vector<int64_t> targets;
        // Picks up to 8 keys spread evenly, always including the first and the last; with 20 keys
        // the indexes are 0, 2, 5, 8, 10, 13, 16 and 19.
        const size_t picks = std::min<size_t>(keys.size(), 8);
        for (size_t i = 0; i < picks; ++i) {
            const size_t index = picks == 1 ? 0 : i * (keys.size() - 1) / (picks - 1);
            // Half a frame before a key, so the seek must land on that key and not on the one
            // before it.
            targets.push_back(keys[index] - frameInterval / 2);
        }
        // Adds up to three midpoints between neighbouring keys; the expected answer there is the
        // later key.
        for (size_t i = 0; i + 1 < keys.size() && i < 3; ++i) {
            const size_t index = i * (keys.size() - 1) / 3;
            targets.push_back((keys[index] + keys[index + 1]) / 2);
        }
        int good = 0;
        std::string failure;
        for (int64_t target : targets) {
            const int64_t expected = FirstKeyFrom(keys, target);
            std::string problem;
            // The relative target is turned back into the library's time by adding its first key
            // time.
            if (lib.Seek("seek", static_cast<uint64_t>(libFirstKey + target)) != 0) {
                problem = "SeekIFrame answered non-zero";
            } else {
                bool video = false;
                // Reads until the first video frame with a payload or the first empty key frame,
                // then judges that frame.
                for (long long n = 0; n < kMaxFrames && !video; ++n) {
                    if (lib.Read("seek", &f) != 0) break;
                    // A decoder with delay gives no picture for the first
                    // packets: the first video frame with a payload counts,
                    // and an empty "key" frame is a fault.
                    video = (IsVideo(f) && f.nDataLen > 0) || (IsKey(f) && f.nDataLen == 0);
                }
                const int64_t t = static_cast<int64_t>(f.nTimeStamp) - libFirstKey;
                if (!video) {
                    problem = "no video frame after the seek";
                } else if (!IsKey(f) || f.nDataLen == 0) {
                    problem = Format("first video frame at %s s is %s", Seconds(t).c_str(),
                                     f.nDataLen == 0 ? "empty" : "not a key frame");
                } else if (std::llabs(t - expected) > kKeyTolerance) {
                    problem = Format("key frame at %s s", Seconds(t).c_str());
                }
            }
            // Only the first failing seek is described in the report line.
            if (problem.empty()) {
                ++good;
            } else if (failure.empty()) {
                failure = Format("; to %s s: %s, expected key frame at %s s", Seconds(target).c_str(), problem.c_str(),
                                 Seconds(expected).c_str());
            }
        }
        report.Line(
            good == static_cast<int>(targets.size()) ? "PASS" : "FAIL", "seek",
            Format("%d of %zu seeks reach the first key frame at or after the time", good, targets.size()) + failure);
    }

    // Audio length.
    if (!ff.bHasAudio) {
        report.Line("SKIP", "audio", "FFmpeg finds no audio stream");
    } else {
        long long expected = 0;
        std::string error;
        if (!FfmpegPcmSamples(options.referencePath.empty() ? path : options.referencePath, &expected, &error)) {
            report.Line("SKIP", "audio", "no reference: " + error);
        } else {
            // The reader drains its decoder and resampler at the end of the
            // file, as the ffmpeg tool does: every sample is there.
            report.Line(samples == expected ? "PASS" : "FAIL", "audio",
                        Format("%lld samples at 8000 Hz, FFmpeg %lld (difference %.3f ms)", samples, expected,
                               static_cast<double>(samples - expected) / 8.0));
        }
    }

    // Duration: what the file holds, the span of its packets. By decode
    // time, by presentation time, from the first decode to the last
    // presentation, or to the last packet's end: B-frames make these differ
    // by their delay, and any of them is what the file holds. A duration that
    // the container states is right too where it agrees with the packets
    // (within a tenth of their span, at most a second, and not past their
    // end counted from zero by more than a frame).
    if (ff.bHasPackets) {
        // Four spans in milliseconds (FFmpeg's times are microseconds): presentation, decode,
        // first decode to last presentation, and first presentation to the last packet's end.
        const int64_t spans[4] = {(ff.nLastPts - ff.nFirstPts) / 1000, (ff.nLastDts - ff.nFirstDts) / 1000,
                                  (ff.nLastPts - ff.nFirstDts) / 1000, (ff.nLastEnd - ff.nFirstPts) / 1000};
        const int64_t low = *std::min_element(spans, spans + 4), high = *std::max_element(spans, spans + 4);
        // At least 100 ms, or one frame's length when that is longer.
        const int64_t toleranceMs = std::max<int64_t>(100, frameInterval / 1000);
        const int64_t d = info.nDuration;
        const int64_t statedMs = ff.nContainerDuration > 0 ? ff.nContainerDuration / 1000 : -1;
        // The stated duration may be off by a tenth of the span, capped at one second: a 5000 ms
        // span allows 500 ms, a 30000 ms span allows 1000 ms.
        const int64_t allowedMs = std::min<int64_t>(1000, spans[3] / 10);
        // The stated duration must also not pass the larger of the span and the last packet's end
        // (counted from zero) by more than 50 ms.
        const bool statedAgrees = statedMs > 0 && std::llabs(statedMs - spans[3]) <= allowedMs &&
                                  statedMs <= std::max(spans[3], ff.nLastEnd / 1000) + 50;
        const std::string range =
            low == high ? Format("%lld ms", static_cast<long long>(low))
                        : Format("%lld to %lld ms", static_cast<long long>(low), static_cast<long long>(high));
        // Passes when the library's duration lies in the span range widened by the tolerance, or
        // within 1 ms of a stated duration that agrees.
        const bool ok =
            (d >= low - toleranceMs && d <= high + toleranceMs) || (statedAgrees && std::llabs(d - statedMs) <= 1);
        report.Line(
            ok ? "PASS" : "FAIL", "duration",
            Format("%d ms, packets span %s (tolerance %lld ms)%s", info.nDuration, range.c_str(),
                   static_cast<long long>(toleranceMs),
                   statedAgrees ? Format(", the container states %lld ms", static_cast<long long>(statedMs)).c_str()
                                : ""));
    } else {
        report.Line("SKIP", "duration", "FFmpeg reads no timed packet");
    }

    // Frame rate against the packets' rate, where there are enough packets to
    // speak of a rate.
    if (ff.video.size() < kMinPacketsForRate) {
        // Fewer than 8 video packets give no rate worth comparing.
        report.Line(
            "SKIP", "framerate",
            Format("%.3f fps; %zu video packets are too few to measure a rate", info.dFrameRate, ff.video.size()));
    } else if (packetRate > 0 && packetRate < 50) {
        // Rates in (0, 50) must match within 10%, e.g. 25 fps allows 22.5 to 27.5.
        const bool ok = std::abs(info.dFrameRate - packetRate) <= 0.1 * packetRate;
        report.Line(ok ? "PASS" : "FAIL", "framerate",
                    Format("%.3f fps, packets run at %.3f fps (tolerance 10%%)", info.dFrameRate, packetRate));
    } else {
        // Outside that range a frame rate of exactly 25 passes, and so does one within 10% of a
        // positive packet rate.
        const bool ok =
            info.dFrameRate == 25.0 || (packetRate > 0 && std::abs(info.dFrameRate - packetRate) <= 0.1 * packetRate);
        report.Line(
            ok ? "PASS" : "FAIL", "framerate",
            Format("%.3f fps, packets run at %.3f fps (outside (0, 50): 25 expected)", info.dFrameRate, packetRate));
    }
    return report.failures;
}
