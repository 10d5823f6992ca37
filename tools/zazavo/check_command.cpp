// check: the name, file and folder checks a player makes before it offers a
// recording, each with what the library answered.
#include <iomanip>
#include <vector>

#include "zazavo/commands.h"
#include "zazavo/output.h"

namespace {

// One row of the output; ran false marks a skipped check, whose result then shows as null in JSON
// and "-" in text.
struct CheckAnswer {
    const char* exportName;
    bool ran;
    int result;
    std::string meaning;
};

// The third open value 1 makes the file and folder checks open the files
// rather than judge them by name alone.
constexpr int kOpenTheFile = 1;

CheckAnswer CheckName(const ZazavoApi& api, const std::string& path) {
    // Judges the name only; 0 means it is accepted.
    const int result = api.CheckFileName(path.c_str());
    return {"CheckFileName", true, result,
            result == 0 ? "the name is a recording's name (.flv)" : "the name is not a recording's name (.flv)"};
}

CheckAnswer CheckFile(const ZazavoApi& api, const std::string& path) {
    // Filled by the library as part of its answer; only the result is reported.
    TerminalInfo terminal{};
    IONameInfo ioName{};
    const int result = api.CheckFile(path.c_str(), 0, 0, kOpenTheFile, &terminal, &ioName);
    return {"CheckFile", true, result,
            result == 0 ? "the file opens as a recording" : "the file does not open as a recording"};
}

CheckAnswer CheckFolder(const ZazavoApi& api, const std::string& path, PathKind kind) {
    // Only a path that KindOf reports as a folder is handed to CheckFolder.
    if (kind != PathKind::kFolder) return {"CheckFolder", false, 0, "skipped: not a folder"};
    // The library expects folders to end in a separator.
    const std::string folder = WithTrailingSeparator(path);
    const int result = api.CheckFolder(folder.c_str(), 0, 0, kOpenTheFile, nullptr, nullptr);
    return {"CheckFolder", true, result,
            result == 0 ? "a recording in the folder (or an accepted sub-folder) opens"
                        : "no recording in the folder or its accepted sub-folders opens"};
}

}  // namespace

// Asks all three questions of the first operand, in the order listed, and prints each answer. The
// return is 0 whatever the checks answer, so the exit code tells only that the command ran; the
// results are in the output.
int RunCheck(const Context& context) {
    const std::string& path = context.line.operands[0];
    const PathKind kind = KindOf(path);
    const std::vector<CheckAnswer> answers = {CheckName(*context.api, path), CheckFile(*context.api, path),
                                              CheckFolder(*context.api, path, kind)};
    if (context.line.json) {
        JsonWriter json(context.out);
        json.BeginObject();
        json.Member("command", "check");
        json.Member("path", path);
        json.Key("checks");
        json.BeginArray();
        for (const CheckAnswer& answer : answers) {
            json.BeginObject();
            json.Member("export", answer.exportName);
            json.Key("result");
            if (answer.ran) {
                json.Int(answer.result);
            } else {
                json.Null();
            }
            json.Member("meaning", answer.meaning);
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
        return 0;
    }
    for (const CheckAnswer& answer : answers) {
        // The export name is left-aligned in 15 columns: "CheckFileName", 13 characters, is
        // followed by two spaces.
        context.out << std::left << std::setw(15) << answer.exportName
                    << (answer.ran ? std::to_string(answer.result) : std::string("-")) << "  " << answer.meaning
                    << "\n";
    }
    return 0;
}
