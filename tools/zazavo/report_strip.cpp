/*
 * Writes each day's picture strip as static HTML: one block per group, headed by the group's start
 * time, with one figure per file. A figure shows the file's thumbnail, linked through href and the
 * URL-escaped picture name, or a striped placeholder that carries the reason when there is none.
 * kStripStyle holds the CSS these classes depend on, including the zoom on hover and focus.
 */
#include "zazavo/report_strip.h"

#include <cstdio>

#include "zazavo/report_page.h"
#include "zazavo/report_pictures.h"

const char* const kStripStyle = R"(
.strip{display:flex;flex-wrap:wrap;gap:.4em .8em;margin:.4em 0 0 3.3%}
.shots{display:flex;gap:3px;align-items:flex-start;border-left:2px solid #2f6fb5;padding-left:4px}
.shots>b{font-weight:normal;font-size:.8em;color:#555;writing-mode:vertical-rl;transform:rotate(180deg)}
figure.shot{margin:0;width:96px;font-size:.7em;color:#555;position:relative;outline:none}
figure.shot img,figure.shot .none{display:block;width:96px;height:auto;transition:transform .1s}
figure.shot .none{height:72px;box-sizing:border-box;border:1px dashed #d33;background:repeating-linear-gradient(45deg,#fff 0 6px,#fbe3e3 6px 8px);color:#d33;text-align:center;line-height:72px}
figure.shot:hover img,figure.shot:focus img{transform:scale(2.5);transform-origin:top left;position:relative;z-index:2;box-shadow:0 2px 10px #0008}
figure.shot:focus figcaption{font-weight:bold}
figure.shot figcaption{white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
)";

namespace {

std::string ClockText(int second) {
    char text[32];
    // Hours are not reduced modulo 24: 30600 gives "08:30:00", 90000 gives "25:00:00".
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", second / 3600, second / 60 % 60, second % 60);
    return text;
}

// "ch 2, 08:30:00, 4 s": what each picture says of its recording.
std::string Caption(const SurveyFile& file, int startSecond) {
    // Every file of a group is captioned with the group's start second, not a time of its own.
    return "ch " + std::to_string(file.channel) + ", " + ClockText(startSecond) + ", " + FormatSpan(file.durationMs);
}

void WriteShot(std::ostream& out, const SurveyFile& file, int startSecond, const std::string& href) {
    const std::string caption = Caption(file, startSecond);
    out << "<figure class=\"shot\" tabindex=\"0\">";
    if (file.picture.empty()) {
        const std::string why = "no picture: " + file.pictureProblem;
        // The placeholder has role img and an aria-label, so screen readers still get the caption
        // and the reason.
        out << "<span class=\"none\" role=\"img\" aria-label=\"" << HtmlEscape(caption + ", " + why) << "\" title=\""
            << HtmlEscape(why) << "\">no picture</span>";
    } else {
        // href already ends in '/', so the escaped picture name is appended to it directly.
        out << "<img src=\"" << href << UrlSegment(file.picture) << "\" width=\"" << file.pictureWidth << "\" height=\""
            << file.pictureHeight << "\" alt=\"" << HtmlEscape(caption) << "\" title=\"" << HtmlEscape(file.path)
            << (file.pictureIsSnapshot ? " (the recorder's snapshot)" : " (its first key frame)")
            << "\" loading=\"lazy\">";
    }
    out << "<figcaption>" << HtmlEscape(caption) << "</figcaption></figure>";
}

}  // namespace

void WriteDayStrip(std::ostream& out, const SurveyDay& day, const std::string& href) {
    // A day with no groups writes nothing, not even an empty strip.
    if (day.groups.empty()) return;
    out << "<div class=\"strip\">\n";
    for (const SurveyGroup& group : day.groups) {
        out << "<div class=\"shots\"><b>" << ClockText(group.startSecond) << "</b>";
        for (const SurveyFile& file : group.files) WriteShot(out, file, group.startSecond, href);
        out << "</div>\n";
    }
    out << "</div>\n";
}
