// Folder names: day folders "YYYY-MM-DD...", the engine's event-folder shape,
// and the engine's ".flv" name check.
#include "fuzz/fuzz_text.h"
#include "search/day_folder_name.h"
#include "search/file_search_flv.h"

namespace {

// Sits outside every accepted range, so a failing parse that wrote any output would be caught.
constexpr int kUntouched = -12345;

void CheckDayFolder(const char* szName) {
    int y = kUntouched, mo = kUntouched, d = kUntouched;
    const int result = ParseDayFolderName(szName, &y, &mo, &d);
    FUZZ_CHECK(result == 0 || result == 1);
    if (result == 1) {
        FUZZ_CHECK(y >= 1970 && y <= 2050 && mo >= 1 && mo <= 12 && d >= 1 && d <= 31);
        // The name starts with the date it gave.
        char expected[11];
        // Years within the checked 1970 to 2050 range print as four digits, so the ten compared
        // characters are the whole date with its dashes.
        std::snprintf(expected, sizeof expected, "%04d-%02d-%02d", y, mo, d);
        FUZZ_CHECK(std::strncmp(szName, expected, 10) == 0);
    } else {
        FUZZ_CHECK(y == kUntouched && mo == kUntouched && d == kUntouched);
    }
    // With null outputs the answer must not change, so the result cannot depend on having
    // somewhere to write.
    FUZZ_CHECK(ParseDayFolderName(szName, nullptr, nullptr, nullptr) == result);
}

void CheckEngine(const char* szName) {
    CFileSearchFLV* engine = CFileSearchFLV::GetInstance();
    const int valid = engine->IsValidFolderName(szName);
    FUZZ_CHECK(valid == 0 || valid == 1);
    const char* checked = engine->CheckFileName(szName);
    // The name check either rejects with null or hands back the very pointer it was given.
    FUZZ_CHECK(checked == nullptr || checked == szName);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzText name(data, size);
    CheckDayFolder(name.c_str());
    CheckEngine(name.c_str());
    return 0;
}
