// sample: writes a small recorder disk. Two day folders hold four channels
// of recordings side by side with their snapshots; a "PerAlarm" tree holds
// one folder per alarm event. Names follow the recorder's grammar
// 02_<channel>_<alarm mask, hex>_0_<YYYYMMDDHHMMSS>00, so every time the
// searches report is fixed by a name.
#include <filesystem>
#include <vector>

#include "zazavo/commands.h"
#include "zazavo/output.h"
#include "zazavo/sample_media.h"

namespace {

struct SampleFile {
    std::string folder;  // relative to the disk's root, ending in '/'
    int channel;
    unsigned alarmMask;
    const char* start;  // YYYYMMDDHHMMSS
};

// Channel 4 of the second day starts one second after the others, as
// channels of a recorder often do; the search still groups the four.
const std::vector<SampleFile>& SampleFiles() {
    static const std::vector<SampleFile> files = {
        {"2024-05-17/", 1, 0, "20240517083000"},
        {"2024-05-17/", 2, 0, "20240517083000"},
        {"2024-05-17/", 3, 0, "20240517083000"},
        {"2024-05-17/", 4, 0, "20240517083000"},
        {"2024-05-17/", 1, 0, "20240517084500"},
        {"2024-05-17/", 2, 0, "20240517084500"},
        {"2024-05-17/", 3, 0, "20240517084500"},
        {"2024-05-17/", 4, 0, "20240517084500"},
        {"2024-05-18/", 1, 0, "20240518141000"},
        {"2024-05-18/", 2, 0, "20240518141000"},
        {"2024-05-18/", 3, 0, "20240518141000"},
        {"2024-05-18/", 4, 0, "20240518141001"},
        {"PerAlarm/0_240517083612_1_4/", 1, 0x4, "20240517083612"},
        {"PerAlarm/0_240518141530_3_10/", 3, 0x10, "20240518141530"},
    };
    return files;
}

std::string BaseName(const SampleFile& file) {
    char name[96];
    std::snprintf(name, sizeof name, "02_%d_%x_0_%s00", file.channel, file.alarmMask, file.start);
    return name;
}

// Writes one recording and its snapshot; false with a message on error.
bool WriteSample(const std::string& root, const SampleFile& file, uint32_t seed, std::vector<std::string>* written,
                 std::string* error) {
    std::error_code code;
    std::filesystem::create_directories(root + file.folder, code);
    if (code) {
        *error = "cannot create " + root + file.folder + ": " + code.message();
        return false;
    }
    SampleRecording recording;
    recording.channel = file.channel;
    recording.seed = seed;
    const std::string stem = root + file.folder + BaseName(file);
    if (!WriteFlvRecording(stem + ".flv", recording, error)) return false;
    if (!WriteJpegSnapshot(stem + ".jpg", recording, error)) return false;
    written->push_back(stem + ".flv");
    written->push_back(stem + ".jpg");
    return true;
}

}  // namespace

int RunSample(const Context& context) {
#if defined(_WIN32)
    // The FFmpeg DLLs of the Windows build are LGPL only and hold decoders:
    // no H.264 encoder (x264 is GPL), no muxer.
    return Fail(context,
                "zazavo.exe cannot write the sample disk: the LGPL FFmpeg DLLs it ships with have no "
                "H.264 encoder; write it with the Linux zazavo and give its folder to zazavo.exe");
#endif
    const std::string root = WithTrailingSeparator(context.line.operands[0]);
    if (KindOf(root) != PathKind::kMissing && KindOf(root) != PathKind::kFolder) {
        return Fail(context, root + " exists and is not a folder: give a new or existing folder for the sample disk");
    }
    std::vector<std::string> written;
    uint32_t seed = 1;
    for (const SampleFile& file : SampleFiles()) {
        std::string error;
        if (!WriteSample(root, file, seed++, &written, &error)) return Fail(context, error);
    }
    if (context.line.json) {
        JsonWriter json(context.out);
        json.BeginObject();
        json.Member("command", "sample");
        json.Member("path", root);
        json.Key("files");
        json.BeginArray();
        for (const std::string& path : written) json.String(path);
        json.EndArray();
        json.EndObject();
    } else {
        context.out << "wrote " << written.size() / 2 << " recordings and " << written.size() / 2 << " snapshots into "
                    << root << "\n";
    }
    return 0;
}
