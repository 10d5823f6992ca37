#include "flv_restamp.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/shell_command.h"

namespace {

constexpr size_t kHeaderSize = 9;
constexpr size_t kTagHeaderSize = 11;
constexpr size_t kTrailerSize = 4;

bool Load(const std::string& path, std::vector<uint8_t>* pBytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    pBytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return pBytes->size() >= kHeaderSize + kTrailerSize && (*pBytes)[0] == 'F' && (*pBytes)[1] == 'L' &&
           (*pBytes)[2] == 'V';
}

bool Store(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

uint32_t Be24(const uint8_t* p) { return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]; }

}  // namespace

bool RestampFlvTags(const std::string& path, const std::function<uint32_t(const FlvTagView&)>& retime) {
    std::vector<uint8_t> bytes;
    if (!Load(path, &bytes)) return false;
    size_t at = kHeaderSize + kTrailerSize;
    while (at + kTagHeaderSize <= bytes.size()) {
        const size_t size = Be24(&bytes[at + 1]);
        if (at + kTagHeaderSize + size + kTrailerSize > bytes.size()) break;
        uint8_t* pTag = &bytes[at];
        const int type = pTag[0] & 0x1F;
        if ((type == 8 || type == 9) && size > 0) {
            FlvTagView view;
            view.nType = type;
            view.bKeyPicture =
                type == 9 && size > 5 && (pTag[kTagHeaderSize] >> 4) == 1 && pTag[kTagHeaderSize + 1] == 1;
            view.nTime = Be24(pTag + 4) | (uint32_t{pTag[7]} << 24);
            const uint32_t time = retime(view);
            pTag[4] = static_cast<uint8_t>(time >> 16);
            pTag[5] = static_cast<uint8_t>(time >> 8);
            pTag[6] = static_cast<uint8_t>(time);
            pTag[7] = static_cast<uint8_t>(time >> 24);
        }
        at += kTagHeaderSize + size + kTrailerSize;
    }
    return Store(path, bytes);
}

bool SetFlvHeaderFlags(const std::string& path, uint8_t nFlags) {
    std::vector<uint8_t> bytes;
    if (!Load(path, &bytes)) return false;
    bytes[4] = nFlags;
    return Store(path, bytes);
}

std::string EditedCopy(const std::string& from, const std::string& fileName,
                       const std::function<bool(const std::string&)>& edit) {
    namespace fs = std::filesystem;
    if (from.empty()) return "";
    const fs::path folder = fs::path(from).parent_path();
    const fs::path path = folder / fileName;
    const fs::path making = folder / (".editing-" + std::to_string(CurrentProcessId()) + "-" + fileName);
    std::error_code error;
    fs::copy_file(from, making, fs::copy_options::overwrite_existing, error);
    if (error || !edit(making.string())) return "";
    fs::rename(making, path, error);
    return error ? "" : path.string();
}
