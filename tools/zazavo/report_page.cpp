/*
 * Builds the disk report as one HTML page. WriteReportPage writes the head with inline style, a
 * hidden SVG holding the hatch pattern for encrypted bars, a summary table built by
 * SummarizeSurvey, a legend, and then one section per surveyed day. Each day gets an SVG timeline:
 * x counts minutes of the day after a 48-unit label column, each channel with files that day has a
 * row, each file a bar and each alarm event a marker. When survey.pictureHref is set, a strip of
 * pictures follows each timeline and its style is added. Survey text passes through HtmlEscape.
 */
#include "zazavo/report_page.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "zazavo/report_strip.h"
#include "zazavo/report_summary.h"

namespace {

// The timeline's units are minutes: 1440 across a day, after the labels.
constexpr double kLabelWidth = 48;
// The viewBox is 48 + 1440 + 12 units wide, so one unit is one minute whatever the drawn size.
constexpr double kDayWidth = 1440;
constexpr double kAxisHeight = 18;
constexpr double kRowHeight = 18;
// The bar sits centred in its row, (18 - 12) / 2 = 3 units below the row's top.
constexpr double kBarHeight = 12;
// A bar thinner than this (in minutes, about a pixel on a wide screen)
// would vanish when drawn; a recording of a few seconds stays visible.
constexpr double kMinimumBarWidth = 1.2;

constexpr const char* kStyle = R"(
body{font:14px/1.4 system-ui,sans-serif;margin:1.5em;color:#222;background:#fff}
h1{font-size:1.5em;margin:0 0 .2em}h2{font-size:1.1em;margin:1.4em 0 .3em}
h2 small{font-weight:normal;color:#666}
.root{font-family:monospace;color:#555;margin-top:0}
table.summary{border-collapse:collapse;margin:.5em 0}
table.summary th{text-align:left;font-weight:normal;color:#555;padding:.15em 1em .15em 0}
table.summary td{padding:.15em 0;font-variant-numeric:tabular-nums}
ul.files{font-family:monospace;font-size:.9em;max-height:16em;overflow:auto;margin:.3em 0}
svg.timeline{width:100%;height:auto;display:block}
.lane{fill:#eef0f3}.hour{stroke:#fff;stroke-width:.6}.axis{font-size:9px;fill:#777}
.label{font-size:10px;fill:#444}
.bar{fill:#2f6fb5}.bar.unread{fill:#7d8ea3}.bar.encrypted{fill:url(#hatch)}.bar.damaged{fill:#d33}
.event line{stroke:#e08a00;stroke-width:.8}.event path{fill:#e08a00}
.legend span{display:inline-block;width:1.2em;height:.8em;margin:0 .3em 0 1em;vertical-align:middle}
)";

// A coordinate with at most two decimals and no trailing zeros: a page of
// 100,000 recordings is mostly coordinates.
std::string Fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string number = text;
    while (number.back() == '0') number.pop_back();
    if (number.back() == '.') number.pop_back();
    return number;
}

std::string Counted(size_t count, const std::string& noun) {
    // The plural is made by adding "s": "1 file", "0 files", "3 files".
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string DateOf(const SurveyDay& day) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year, day.month, day.day);
    return text;
}

std::string ClockOf(int second) {
    char text[32];
    // Turns a second of the day into a clock time: 3725 gives 01:02:05.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", second / 3600, second / 60 % 60, second % 60);
    return text;
}

std::vector<int> ChannelsOf(const SurveyDay& day) {
    // The set removes duplicates and sorts, so rows follow ascending channel numbers. WriteGroup
    // relies on this order for lower_bound.
    std::set<int> channels;
    for (const SurveyGroup& group : day.groups) {
        for (const SurveyFile& file : group.files) channels.insert(file.channel);
    }
    return {channels.begin(), channels.end()};
}

void WriteAxis(std::ostream& out, double height) {
    // Draws 25 hour lines, from 0:00 to 24:00, at x = 48 + hour * 60, with a label on every second
    // hour.
    for (int hour = 0; hour <= 24; ++hour) {
        const std::string x = Fixed(kLabelWidth + hour * 60);
        out << "<line class=\"hour\" x1=\"" << x << "\" x2=\"" << x << "\" y1=\"" << kAxisHeight << "\" y2=\"" << height
            << "\"/>";
        if (hour % 2 == 0) {
            out << "<text class=\"axis\" x=\"" << x << "\" y=\"12\" text-anchor=\"middle\">" << hour << ":00</text>";
        }
    }
    out << "\n";
}

void WriteGroup(std::ostream& out, const SurveyGroup& group, const std::vector<int>& channels, bool opened) {
    const double x = kLabelWidth + group.startSecond / 60.0;
    out << "<g class=\"group\"><title>" << ClockOf(group.startSecond) << ", "
        << (opened ? FormatSpan(group.durationMs) + ", " : std::string()) << Counted(group.files.size(), "file")
        << "</title>";
    for (const SurveyFile& file : group.files) {
        // The row is the channel's position in the sorted list. The channel is always found there
        // because the list was built from the same day's files.
        const size_t row = std::lower_bound(channels.begin(), channels.end(), file.channel) - channels.begin();
        // The width is the duration in minutes, at least 1.2, and capped at the end of the day.
        // The outer max keeps clamp's low bound at or below its high bound near the edge. For
        // example, 90 s gives 1.5, 3 s gives 1.2, and a 30-minute file at 23:50 (x = 1478) is cut
        // to 10.
        const double width = std::clamp(file.durationMs / 60000.0, kMinimumBarWidth,
                                        std::max(kMinimumBarWidth, kLabelWidth + kDayWidth - x));
        // Unread comes first because nothing is known without opening. A file that fails to open
        // is marked damaged even if it is also encrypted.
        const char* kind = !opened          ? "bar unread"
                           : !file.opens    ? "bar damaged"
                           : file.encrypted ? "bar encrypted"
                                            : "bar";
        // For row r, y = 18 + 18r + 3.
        out << "<rect class=\"" << kind << "\" x=\"" << Fixed(x) << "\" y=\""
            << Fixed(kAxisHeight + row * kRowHeight + (kRowHeight - kBarHeight) / 2) << "\" width=\"" << Fixed(width)
            << "\" height=\"" << kBarHeight << "\"/>";
    }
    out << "</g>\n";
}

void WriteEvent(std::ostream& out, const SurveyEvent& event, double height) {
    const std::string x = Fixed(kLabelWidth + event.startSecond / 60.0);
    char mask[16];
    // The alarm mask is written in hexadecimal.
    std::snprintf(mask, sizeof mask, "0x%x", event.alarmMask);
    // The line starts 4 units above the axis and runs to the bottom. The path is a triangle with
    // its apex at (x, 18) and its top edge from x - 4 to x + 4 at y = 12.
    out << "<g class=\"event\"><title>alarm " << ClockOf(event.startSecond) << ", mask " << mask
        << "</title><line x1=\"" << x << "\" x2=\"" << x << "\" y1=\"" << kAxisHeight - 4 << "\" y2=\"" << height
        << "\"/><path d=\"M" << x << " " << kAxisHeight << "l-4 -6h8z\"/></g>\n";
}

void WriteTimeline(std::ostream& out, const SurveyDay& day, bool opened) {
    const std::vector<int> channels = ChannelsOf(day);
    // The height has room for at least one row, so a day without channels still draws an axis; 2
    // extra units pad the bottom.
    const double height = kAxisHeight + std::max<size_t>(channels.size(), 1) * kRowHeight + 2;
    out << "<svg class=\"timeline\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 "
        << Fixed(kLabelWidth + kDayWidth + 12) << " " << Fixed(height) << "\" role=\"img\" aria-label=\"recordings of "
        << DateOf(day) << "\">\n";
    for (size_t row = 0; row < channels.size(); ++row) {
        const double y = kAxisHeight + row * kRowHeight;
        // The label's baseline sits 4 below the row's middle. The lane is inset by 1 unit above
        // and below, which leaves it 16 high.
        out << "<text class=\"label\" x=\"2\" y=\"" << Fixed(y + kRowHeight / 2 + 4) << "\">ch " << channels[row]
            << "</text><rect class=\"lane\" x=\"" << kLabelWidth << "\" y=\"" << Fixed(y + 1) << "\" width=\""
            << kDayWidth << "\" height=\"" << kRowHeight - 2 << "\"/>\n";
    }
    // SVG paints in document order: lanes, then hour lines, then bars, with alarm markers last on
    // top.
    WriteAxis(out, height);
    for (const SurveyGroup& group : day.groups) WriteGroup(out, group, channels, opened);
    for (const SurveyEvent& event : day.events) WriteEvent(out, event, height);
    out << "</svg>\n";
}

void WriteDay(std::ostream& out, const SurveyDay& day, bool opened, const std::string& pictureHref) {
    size_t files = 0;
    for (const SurveyGroup& group : day.groups) files += group.files.size();
    out << "<section class=\"day\" id=\"day-" << DateOf(day) << "\"><h2>" << DateOf(day) << " <small>"
        << Counted(day.groups.size(), "group") << ", " << Counted(files, "file") << ", "
        << Counted(day.events.size(), "alarm event") << "</small></h2>\n";
    WriteTimeline(out, day, opened);
    // The picture strip appears only when pictures were made for the page.
    if (!pictureHref.empty()) WriteDayStrip(out, day, pictureHref);
    out << "</section>\n";
}

void WriteFileList(std::ostream& out, const char* id, const std::vector<std::string>& files) {
    // No list is written when there are no failing files.
    if (files.empty()) return;
    out << "<ul class=\"files\" id=\"" << id << "\">\n";
    for (const std::string& file : files) out << "<li>" << HtmlEscape(file) << "</li>\n";
    out << "</ul>\n";
}

void WriteSummaryRow(std::ostream& out, const std::string& name, const std::string& value) {
    out << "<tr><th>" << name << "</th><td>" << value << "</td></tr>\n";
}

void WriteSummary(std::ostream& out, const DiskSurvey& survey) {
    const ReportSummary summary = SummarizeSurvey(survey);
    out << "<section class=\"summary\"><table class=\"summary\">\n";
    std::string days = std::to_string(summary.dayCount);
    // The range is taken from the first and last entries of survey.days.
    if (!survey.days.empty()) days += ": " + DateOf(survey.days.front()) + " to " + DateOf(survey.days.back());
    WriteSummaryRow(out, "days", days);
    WriteSummaryRow(out, "recordings",
                    Counted(summary.fileCount, "file") + " in " + Counted(summary.groupCount, "group"));
    // Without opened files, the per-channel time and the encryption and check counts are left out,
    // and a row says why.
    if (!survey.filesOpened) {
        WriteSummaryRow(out, "not read",
                        "durations, encryption and the check with opening: --quick opens no recording");
    }
    for (const auto& [channel, milliseconds] : summary.recordedMsByChannel) {
        if (survey.filesOpened) {
            WriteSummaryRow(out, "recorded on channel " + std::to_string(channel), FormatSpan(milliseconds));
        }
    }
    WriteSummaryRow(out, "alarm events", std::to_string(summary.eventCount));
    WriteSummaryRow(out, "largest gap",
                    summary.largestGapMs > 0 ? FormatSpan(summary.largestGapMs) + ", " + summary.largestGapFrom +
                                                   " to " + summary.largestGapTo
                                             : "none");
    if (survey.filesOpened) {
        WriteSummaryRow(out, "encrypted", Counted(summary.encryptedFiles.size(), "file"));
        WriteSummaryRow(out, "fail the check with opening", Counted(summary.failingFiles.size(), "file"));
    }
    out << "</table>\n";
    WriteFileList(out, "failing-files", summary.failingFiles);
    out << "</section>\n";
}

// The pattern that marks encrypted bars, defined once for every timeline.
constexpr const char* kDefinitions =
    "<svg width=\"0\" height=\"0\" style=\"position:absolute\" aria-hidden=\"true\"><defs>"
    "<pattern id=\"hatch\" width=\"4\" height=\"4\" patternUnits=\"userSpaceOnUse\" "
    "patternTransform=\"rotate(45)\"><rect width=\"4\" height=\"4\" fill=\"#2f6fb5\"/>"
    "<rect width=\"2\" height=\"4\" fill=\"#f2c300\"/></pattern></defs></svg>\n";

constexpr const char* kLegend =
    "<p class=\"legend\">Each row is a channel, each bar a recording, across 24 hours."
    "<span style=\"background:#2f6fb5\"></span>recording"
    "<span style=\"background:repeating-linear-gradient(45deg,#2f6fb5 0 2px,#f2c300 2px 4px)\"></span>encrypted"
    "<span style=\"background:#d33\"></span>fails the check with opening"
    "<span style=\"background:#e08a00;width:.25em\"></span>alarm event</p>\n";

}  // namespace

// Values are truncated, not rounded: 999 gives "999 ms", 59,999 gives "59 s", 125,000 gives "2 min
// 05 s" and 3,725,000 gives "1 h 02 min".
std::string FormatSpan(long long milliseconds) {
    if (milliseconds < 1000) return std::to_string(milliseconds) + " ms";
    const long long seconds = milliseconds / 1000;
    char text[64];
    if (seconds < 60) {
        std::snprintf(text, sizeof text, "%lld s", seconds);
    } else if (seconds < 3600) {
        std::snprintf(text, sizeof text, "%lld min %02lld s", seconds / 60, seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld h %02lld min", seconds / 3600, seconds / 60 % 60);
    }
    return text;
}

std::string HtmlEscape(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte gives the UTF-8 length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives
        // 3 and 11110xxx gives 4. Any other lead byte gives 0, meaning invalid.
        size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        for (size_t k = 1; k < length; ++k) {
            // Every continuation byte must exist and have the form 10xxxxxx, otherwise the
            // sequence counts as invalid.
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) length = 0;
        }
        if (length == 0) {
            // An invalid byte becomes a numeric reference to its own value, so a lone 0xE9 becomes
            // "&#233;" and shows as the Latin-1 character of that value.
            escaped += "&#" + std::to_string(byte) + ";";
            ++i;
            continue;
        }
        // Only single-byte characters can hit these cases; multi-byte sequences are copied whole.
        switch (byte) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped.append(text, i, length);
        }
        i += length;
    }
    return escaped;
}

void WriteReportPage(std::ostream& out, const DiskSurvey& survey) {
    // The strip style is added only when pictures are linked. The root appears escaped in both the
    // title and the heading paragraph.
    out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        << "<meta name=\"viewport\" content=\"width=device-width\">\n<title>Recorder disk " << HtmlEscape(survey.root)
        << "</title>\n<style>" << kStyle << (survey.pictureHref.empty() ? "" : kStripStyle)
        << "</style></head>\n<body>\n"
        << kDefinitions << "<h1>Recorder disk</h1>\n<p class=\"root\">" << HtmlEscape(survey.root) << "</p>\n";
    WriteSummary(out, survey);
    out << kLegend;
    // filesOpened is passed to every day so that, after --quick, all bars are drawn as unread.
    for (const SurveyDay& day : survey.days) WriteDay(out, day, survey.filesOpened, survey.pictureHref);
    out << "</body></html>\n";
}
