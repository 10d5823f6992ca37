// days, files, events, match: the four searches, one line (or one JSON
// object) per record the library hands to the callback.
#include <sstream>
#include <vector>

#include "zazavo/commands.h"
#include "zazavo/output.h"

namespace {

// Records are valid only during the callback, so each is copied.
template <typename Record>
int Collect(Record* record, void* user) {
    // user must point to a std::vector of the same Record type that was handed to the search,
    // since the cast is unchecked; every record is appended and 0 is returned each time.
    static_cast<std::vector<Record>*>(user)->push_back(*record);
    return 0;
}

// A fixed-size path field as a string, never reading past its end.
std::string FieldText(const char (&field)[ZAZAVO_MAX_PATH]) {
    // Counts up to the first NUL or up to ZAZAVO_MAX_PATH characters, whichever comes first, so a
    // field filled to its end without a terminator still yields all its characters.
    size_t length = 0;
    while (length < ZAZAVO_MAX_PATH && field[length] != '\0') ++length;
    return std::string(field, length);
}

// Bounds the file count the library reports before it indexes nChn, nFileFlag and szFileName: a
// negative count gives 0, and a count above ZAZAVO_MAX_GROUP_FILES gives that maximum.
int ClampedFileCount(const RecGroupInfo& group) {
    if (group.nFileCount < 0) return 0;
    return group.nFileCount > ZAZAVO_MAX_GROUP_FILES ? ZAZAVO_MAX_GROUP_FILES : group.nFileCount;
}

// Picture names run until the first empty one, so names after an empty slot are not read, and the
// range loop never goes past the szPicName array.
std::vector<std::string> Pictures(const RecGroupInfo& group) {
    std::vector<std::string> pictures;
    for (const auto& name : group.szPicName) {
        if (name[0] == '\0') break;
        pictures.push_back(FieldText(name));
    }
    return pictures;
}

// Checks that a folder argument names a folder; prints why not.
bool RequireFolder(const Context& context, const std::string& folder, const char* what) {
    // Only a folder passes; a missing path and a path that exists as something else get different
    // messages, each naming what the command expects.
    const PathKind kind = KindOf(folder);
    if (kind == PathKind::kFolder) return true;
    Fail(context, (kind == PathKind::kMissing ? "no such folder: " : "not a folder: ") + folder + ": give " + what);
    return false;
}

// Prints the search's answer: the export's result and the records.
template <typename Record>
void PrintReport(const Context& context, const char* exportName, const std::string& subject, int result,
                 const std::vector<Record>& records, const char* listName, const char* recordNoun,
                 void (*human)(std::ostream&, const Record&, const std::string&),
                 void (*json)(JsonWriter&, const Record&)) {
    // In JSON mode the whole answer is one object holding command, path, result and the records
    // under listName, and no summary line is printed.
    if (context.line.json) {
        JsonWriter writer(context.out);
        writer.BeginObject();
        writer.Member("command", context.line.command);
        writer.Member("path", subject);
        writer.Member("result", result);
        writer.Key(listName);
        writer.BeginArray();
        for (const Record& record : records) json(writer, record);
        writer.EndArray();
        writer.EndObject();
        return;
    }
    // Otherwise there is one line per record, then a summary whose noun takes an s unless there is
    // exactly one record: three groups print as "SearchFile answered <result>: 3 groups".
    for (const Record& record : records) human(context.out, record, subject);
    context.out << exportName << " answered " << result << ": " << records.size() << " " << recordNoun
                << (records.size() == 1 ? "" : "s") << "\n";
}

void PrintDayLine(std::ostream& out, const RecDayInfo& day, const std::string& root) {
    char date[40];
    // Each int takes at most 11 characters, so the longest possible date is 35 characters plus the
    // terminator, which fits the 40-byte buffer.
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", day.nYear, day.nMonth, day.nDay);
    out << date << "  " << RelativePath(FieldText(day.szPath), root) << "\n";
}

void WriteDay(JsonWriter& json, const RecDayInfo& day) {
    json.BeginObject();
    json.Member("year", day.nYear);
    json.Member("month", day.nMonth);
    json.Member("day", day.nDay);
    json.Member("path", FieldText(day.szPath));
    json.EndObject();
}

void PrintGroupLine(std::ostream& out, const RecGroupInfo& group, const std::string& folder) {
    // Channels and flags are joined with commas, while files and pictures each get a leading
    // space; for example, two files on channels 1 and 2 give "ch 1,2", and a group with no
    // pictures prints "pictures -".
    const int count = ClampedFileCount(group);
    std::ostringstream channels, flags, files, pictures;
    for (int i = 0; i < count; ++i) {
        channels << (i ? "," : "") << group.nChn[i];
        flags << (i ? "," : "") << group.nFileFlag[i];
        files << " " << RelativePath(FieldText(group.szFileName[i]), folder);
    }
    for (const std::string& picture : Pictures(group)) pictures << " " << RelativePath(picture, folder);
    out << FormatSystemTime(group.stStartTime) << "  duration " << group.nDuration << " ms  ch " << channels.str()
        << "  flags " << flags.str() << "  files" << files.str() << "  pictures" << (pictures.str().empty() ? " -" : "")
        << pictures.str() << "\n";
}

void WriteGroup(JsonWriter& json, const RecGroupInfo& group) {
    json.BeginObject();
    WriteSystemTime(json, "start", group.stStartTime);
    json.Member("duration_ms", group.nDuration);
    // file_count is the library's raw nFileCount, while files lists ClampedFileCount entries, so
    // the two differ when the count is negative or above ZAZAVO_MAX_GROUP_FILES.
    json.Member("file_count", group.nFileCount);
    json.Key("files");
    json.BeginArray();
    for (int i = 0; i < ClampedFileCount(group); ++i) {
        json.BeginObject();
        json.Member("path", FieldText(group.szFileName[i]));
        json.Member("channel", group.nChn[i]);
        json.Member("flags", group.nFileFlag[i]);
        json.EndObject();
    }
    json.EndArray();
    json.Key("pictures");
    json.BeginArray();
    for (const std::string& picture : Pictures(group)) json.String(picture);
    json.EndArray();
    json.EndObject();
}

// The unnamed third parameter only matches the function type PrintReport takes; event lines print
// no paths.
void PrintEventLine(std::ostream& out, const RecEventInfo& event, const std::string&) {
    char mask[16];
    std::snprintf(mask, sizeof mask, "0x%x", event.nAlarmMask);
    out << FormatSystemTime(event.stTime) << "  alarm mask " << mask << "  type " << event.nType << "  flag "
        << event.nFlag << "\n";
}

void WriteEvent(JsonWriter& json, const RecEventInfo& event) {
    json.BeginObject();
    WriteSystemTime(json, "time", event.stTime);
    json.Member("type", event.nType);
    json.Member("alarm_mask", event.nAlarmMask);
    json.Member("flag", event.nFlag);
    json.EndObject();
}

std::string FolderOf(const std::string& file) {
    // Keeps the separator, so "rec/ch1.flv" gives "rec/", and a name with no separator gives an
    // empty folder.
    const size_t separator = file.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : file.substr(0, separator + 1);
}

}  // namespace

int RunDays(const Context& context) {
    // The operand is given a trailing separator, and that form is what gets checked, searched and
    // printed.
    const std::string root = WithTrailingSeparator(context.line.operands[0]);
    if (!RequireFolder(context, root, "the root folder of a recorder disk, e.g. build/sample-disk")) return 1;
    std::vector<RecDayInfo> days;
    // The exit status is 1 only when the folder check fails; whatever SearchDay returns is printed
    // as its result, and the command still returns 0.
    const int result = context.api->SearchDay(root.c_str(), &days, Collect<RecDayInfo>);
    PrintReport(context, "SearchDay", root, result, days, "days", "day folder", PrintDayLine, WriteDay);
    return 0;
}

int RunFiles(const Context& context) {
    const std::string folder = WithTrailingSeparator(context.line.operands[0]);
    if (!RequireFolder(context, folder, "a folder of recordings, e.g. a day folder that 'zazavo days' lists")) {
        return 1;
    }
    std::vector<RecGroupInfo> groups;
    const int result = context.api->SearchFile(folder.c_str(), &groups, Collect<RecGroupInfo>);
    PrintReport(context, "SearchFile", folder, result, groups, "groups", "group", PrintGroupLine, WriteGroup);
    return 0;
}

int RunEvents(const Context& context) {
    const std::string folder = WithTrailingSeparator(context.line.operands[0]);
    if (!RequireFolder(context, folder, "a \"PerAlarm\" folder or the folder that holds one")) return 1;
    std::vector<RecEventInfo> events;
    const int result = context.api->SearchEvent(folder.c_str(), &events, Collect<RecEventInfo>);
    PrintReport(context, "SearchEvent", folder, result, events, "events", "event", PrintEventLine, WriteEvent);
    return 0;
}

int RunMatch(const Context& context) {
    // A recording is named by a file path, so unlike the other searches it gets no trailing
    // separator and must be a regular file.
    const std::string& file = context.line.operands[0];
    if (KindOf(file) != PathKind::kFile) {
        return Fail(context,
                    "no such file: " + file + ": give the path of a recording, e.g. one that 'zazavo files' lists");
    }
    std::vector<RecGroupInfo> groups;
    const int result = context.api->SearchMatchFile(file.c_str(), &groups, Collect<RecGroupInfo>);
    PrintReport(
        context, "SearchMatchFile", file, result, groups, "groups", "group",
        +[](std::ostream& out, const RecGroupInfo& group, const std::string& path) {
            PrintGroupLine(out, group, FolderOf(path));
        },
        WriteGroup);
    return 0;
}
