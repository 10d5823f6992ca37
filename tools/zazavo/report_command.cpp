// report: the disk as one HTML page, written to --out or standard output;
// progress goes to standard error, a day at a time.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "zazavo/commands.h"
#include "zazavo/report_page.h"
#include "zazavo/report_pictures.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Opening files is most of the work, and the library serves different files
// on different threads.
unsigned SurveyThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

void ReportProgress(std::ostream& err, const SurveyDay& day, size_t index, size_t count) {
    size_t files = 0;
    for (const SurveyGroup& group : day.groups) files += group.files.size();
    char date[32];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", day.year, day.month, day.day);
    err << "zazavo report: day " << index + 1 << " of " << count << ": " << date << ", " << day.groups.size()
        << " groups, " << files << " files, " << day.events.size() << " events\n";
    err.flush();
}

// The pictures of a page written to a file go to a folder beside it; false
// with a message when that folder cannot be made.
bool MakePictureFolder(const Context& context, const std::string& page, std::string* folder, std::string* href) {
    *folder = PictureFolderOf(page);
    std::error_code error;
    std::filesystem::create_directories(*folder, error);
    if (error || KindOf(*folder) != PathKind::kFolder) {
        Fail(context, "cannot make the folder of the pictures " + *folder + ": " + error.message());
        return false;
    }
    const size_t slash = folder->find_last_of("/\\");
    *href = UrlSegment(slash == std::string::npos ? *folder : folder->substr(slash + 1)) + "/";
    return true;
}

}  // namespace

int RunReport(const Context& context) {
    if (context.line.json) return Fail(context, "report writes an HTML page and takes no --json");
    const std::string root = WithTrailingSeparator(context.line.operands[0]);
    if (KindOf(root) != PathKind::kFolder) {
        return Fail(context, "no such folder: " + root + ": give the root folder of a recorder disk");
    }
    const auto out = context.line.values.find("out");
    std::ofstream file;
    if (out != context.line.values.end()) {
        file.open(out->second, std::ios::binary | std::ios::trunc);
        if (!file) return Fail(context, "cannot write " + out->second);
    }
    const bool quick = context.line.values.count("quick") != 0;
    std::string folder, href;
    std::unique_ptr<ReportPictures> pictures;
    if (file.is_open() && !quick) {
        // A picture that does not decode is told on the page, not by FFmpeg.
        if (!context.line.verbose) av_log_set_level(AV_LOG_QUIET);
        if (!MakePictureFolder(context, out->second, &folder, &href)) return 1;
        pictures = std::make_unique<ReportPictures>(*context.api, folder);
    }
    SurveyVisitor visit;
    if (pictures) visit = [&pictures](ZAZAVO_HANDLE handle, SurveyFile* surveyed) { pictures->Make(handle, surveyed); };
    DiskSurvey survey = SurveyDisk(
        *context.api, root, quick ? 0 : SurveyThreads(),
        [&](const SurveyDay& day, size_t index, size_t count) { ReportProgress(context.err, day, index, count); },
        visit);
    survey.pictureHref = href;
    if (!file.is_open()) {
        WriteReportPage(context.out, survey);
        return context.out ? 0 : Fail(context, "cannot write the page to standard output");
    }
    WriteReportPage(file, survey);
    file.close();
    if (!file) return Fail(context, "cannot write " + out->second);
    context.err << "zazavo report: wrote " << out->second << (folder.empty() ? "" : " and its pictures in " + folder)
                << "\n";
    return 0;
}
