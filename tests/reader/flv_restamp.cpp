/*
 * Edits FLV files in place for tests. RestampFlvTags loads the bytes, visits each whole tag, and
 * sets the time of every audio or video tag with a body to whatever the callback returns for a
 * view of that tag. SetFlvHeaderFlags overwrites one byte of the file header. EditedCopy runs one
 * such edit on a copy under a temporary name, then renames the copy to the wanted name.
 */
#include "flv_restamp.h"

#include <filesystem>
#include <vector>

#include "common/flv_bytes.h"
#include "common/shell_command.h"

bool RestampFlvTags(const std::string& path, const std::function<uint32_t(const FlvTagView&)>& retime) {
    std::vector<uint8_t> bytes;
    if (!LoadFlvBytes(path, &bytes)) return false;
    ForEachWholeFlvTag(bytes, [&](size_t nAt) {
        uint8_t* pTag = &bytes[nAt];
        const int type = FlvTagType(pTag);
        const uint32_t size = FlvTagDataSize(pTag);
        if ((type != 8 && type != 9) || size == 0) return;
        FlvTagView view;
        view.nType = type;
        // A key picture has frame type 1 in the high nibble of the first body byte and packet type
        // 1 in the second byte; the check is made only for bodies of more than five bytes.
        view.bKeyPicture =
            type == 9 && size > 5 && (pTag[kFlvTagHeaderSize] >> 4) == 1 && pTag[kFlvTagHeaderSize + 1] == 1;
        view.nTime = FlvTagTime(pTag);
        SetFlvTagTime(pTag, retime(view));
    });
    return StoreFlvBytes(path, bytes);
}

bool SetFlvHeaderFlags(const std::string& path, uint8_t nFlags) {
    std::vector<uint8_t> bytes;
    if (!LoadFlvBytes(path, &bytes)) return false;
    bytes[4] = nFlags;
    return StoreFlvBytes(path, bytes);
}

std::string EditedCopy(const std::string& from, const std::string& fileName,
                       const std::function<bool(const std::string&)>& edit) {
    namespace fs = std::filesystem;
    if (from.empty()) return "";
    const fs::path folder = fs::path(from).parent_path();
    const fs::path path = folder / fileName;
    // The process id keeps apart the temporary names made by parallel test processes.
    const fs::path making = folder / (".editing-" + std::to_string(CurrentProcessId()) + "-" + fileName);
    std::error_code error;
    fs::copy_file(from, making, fs::copy_options::overwrite_existing, error);
    if (error || !edit(making.string())) return "";
    fs::rename(making, path, error);
    return error ? "" : path.string();
}
