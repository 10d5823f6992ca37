// export: a stretch of a recording, or of every channel of a group, as one
// MP4 file that any player opens. The file is written beside its name and
// moved into place when whole, so that a failure leaves nothing behind.
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "zazavo/clip_export.h"
#include "zazavo/commands.h"
#include "zazavo/output.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// The four option texts as the line gave them; an option that was not given is an empty string.
struct ExportOptions {
    std::string from, to, seconds, out;
};

// Reads the export options from the parsed line. --from and --out are required, and --to and
// --seconds exclude each other. On false the message is already printed, so the caller only
// returns 1.
bool ReadExportOptions(const Context& context, ExportOptions* options) {
    const auto& values = context.line.values;
    // Looking up with count before at keeps an absent option from throwing; an option given with
    // an empty value is then treated as absent.
    const auto value = [&](const char* name) { return values.count(name) ? values.at(name) : std::string(); };
    *options = {value("from"), value("to"), value("seconds"), value("out")};
    if (options->from.empty() || options->out.empty()) {
        Fail(context, "export takes --from TIME and --out FILE.mp4");
        return false;
    }
    if (!options->to.empty() && !options->seconds.empty()) {
        Fail(context, "export takes --to or --seconds, not both");
        return false;
    }
    return true;
}

// Seconds as a count of microseconds; false for what is not a number of
// seconds from 0 to 10^9.
bool ParseSeconds(const std::string& text, uint64_t* microseconds) {
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // The empty test is needed because strtod leaves end on the '\0' of "" and it would pass.
    // "12s" fails on *end, "nan" and "inf" fail on isfinite, and the 1e9 bound keeps seconds * 1e6
    // far below the range of uint64_t.
    if (text.empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 1e9) return false;
    *microseconds = static_cast<uint64_t>(std::llround(seconds * 1e6));
    return true;
}

// --from is a calendar time, or for a recording seconds after its start.
bool ResolveRange(const Context& context, const ExportOptions& options, bool isFolder, ClipRange* range) {
    const std::string& path = context.line.operands[0];
    // A calendar time is tried first. Only when that fails is --from read as seconds, which needs
    // the start time of one recording, so a folder gets the calendar form only.
    if (!ParseCalendarTime(options.from, &range->from)) {
        ClipRecording recording{path, 0};
        uint64_t offset = 0;
        if (isFolder || !ParseSeconds(options.from, &offset)) {
            Fail(context, "--from takes YYYY-MM-DD HH:MM:SS[.mmm]" +
                              std::string(isFolder ? "" : " or seconds after the start") + ", not '" + options.from +
                              "'");
            return false;
        }
        // The offset counts from the recording's own start: a start of 5000000 us and --from 2.5
        // give range->from 7500000.
        if (!ReadRecordingTimes(*context.api, &recording)) {
            Fail(context, "cannot open " + path + " as a recording");
            return false;
        }
        range->from = recording.start + offset;
    }
    uint64_t length = 0;
    // --seconds 0 is refused because it would give an empty range. ReadExportOptions already
    // refused --to with --seconds, so at most one of the next two steps sets range->to.
    if (!options.seconds.empty() && (!ParseSeconds(options.seconds, &length) || length == 0)) {
        Fail(context, "--seconds takes a number of seconds above 0, not '" + options.seconds + "'");
        return false;
    }
    // With from at 7500000, --seconds 10 gives to 17500000. With neither option, to stays 0 and
    // PlanClip sets it.
    if (length > 0) range->to = range->from + length;
    // --to must lie strictly after --from; an equal time is refused.
    if (!options.to.empty() && (!ParseCalendarTime(options.to, &range->to) || range->to <= range->from)) {
        Fail(context, "--to takes YYYY-MM-DD HH:MM:SS[.mmm] after --from, not '" + options.to + "'");
        return false;
    }
    return true;
}

// Prints the summary on out once the file is in place, and on err a note when the clip begins
// before --from.
void Describe(const Context& context, const ClipPlan& plan, const ClipRange& range, const ClipTotals& totals,
              const std::string& out) {
    // The clip begins at a key frame, so its start can precede --from. A from of 7500000 and a
    // start of 6800000 report 700 ms.
    if (totals.start < range.from) {
        context.err << "zazavo export: the clip starts at the key frame at " << FormatFrameTime(totals.start) << ", "
                    << (range.from - totals.start) / 1000 << " ms before --from\n";
    }
    // range.to here is the end after PlanClip, so it is printed even when only --from was given.
    context.out << "wrote " << out << ": " << plan.size() << " channel" << (plan.size() == 1 ? "" : "s") << ", "
                << FormatFrameTime(totals.start) << " to " << FormatFrameTime(range.to) << ", " << totals.videoFrames
                << " video frames\n";
    for (const auto& chain : plan) {
        for (const ClipRecording& recording : chain) {
            context.out << "  ch " << recording.channel << "  " << recording.path << "\n";
        }
    }
}

}  // namespace

// Runs in this order: options, operand kind, range, plan, writing to a part file, and moving it
// into place. Each step that fails prints its message and answers 1.
int RunExport(const Context& context) {
    if (context.line.json) return Fail(context, "export writes an MP4 file and takes no --json");
    // The encoder's statistics and a decoder's complaints are noise here:
    // failures are told in zazavo's words.
    if (!context.line.verbose) av_log_set_level(AV_LOG_QUIET);
    ExportOptions options;
    if (!ReadExportOptions(context, &options)) return 1;
    // Checked before the library is asked, so a missing path gets a plain message.
    const PathKind kind = KindOf(context.line.operands[0]);
    if (kind != PathKind::kFolder && kind != PathKind::kFile) {
        return Fail(context, "no such file or folder: " + context.line.operands[0]);
    }
    const bool isFolder = kind == PathKind::kFolder;
    // Only a folder operand gets a trailing separator before planning; a recording's path goes on
    // unchanged.
    const std::string operand = isFolder ? WithTrailingSeparator(context.line.operands[0]) : context.line.operands[0];
    ClipRange range;
    if (!ResolveRange(context, options, isFolder, &range)) return 1;
    ClipPlan plan;
    std::string error;
    // PlanClip may set range.to, which Describe prints later.
    if (!PlanClip(*context.api, operand, isFolder, &range, &plan, &error)) return Fail(context, error);
    // The clip is written to "<out>.part" and renamed only when Write succeeds, so a failure
    // leaves nothing under the --out name.
    const std::string part = options.out + ".part";
    ClipExport clip(*context.api, plan, range, context.err);
    std::error_code ignored;
    // On failure the part file is removed and its removal error is ignored; Write's message is the
    // one reported.
    if (!clip.Write(part, options.out, &error)) {
        std::filesystem::remove(part, ignored);
        return Fail(context, error);
    }
    // Rename errors land in ignored. A set error code means the move failed, and the part file is
    // then removed, reusing that code.
    std::filesystem::rename(part, options.out, ignored);
    if (ignored) {
        std::filesystem::remove(part, ignored);
        return Fail(context, "cannot write " + options.out);
    }
    Describe(context, plan, range, clip.totals(), options.out);
    return 0;
}
