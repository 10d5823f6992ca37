// Recording names: the splitter, the grammar with every choice of outputs,
// and the engine's name checks built on them. The time is not asked for here
// (fuzz_date_time covers the time lookups), so no file is ever looked at.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_text.h"
#include "search/file_search_flv.h"
#include "support/rec_file_name.h"
#include "support/string_utils.h"

namespace {

constexpr uint32_t kUntouched = 0xDEADBEEF;
const char* const kKeptExtension = "<kept>";

std::string Join(const std::vector<std::string>& tokens) {
    std::string joined;
    for (size_t i = 0; i < tokens.size(); ++i) joined += (i == 0 ? "" : "_") + tokens[i];
    return joined;
}

// The tokens put back together give the base name's stem; the extension, when
// written, starts with the base name's last dot.
void CheckSplit(const char* szPath) {
    std::vector<std::string> tokens = {"stale"};
    std::string extension = kKeptExtension;
    FUZZ_CHECK(SplitRecFileName(szPath, tokens, &extension));
    FUZZ_CHECK(!tokens.empty());
    const std::string path(szPath);
    const size_t separator = path.find_last_of("/\\");
    const std::string base = separator == std::string::npos ? path : path.substr(separator + 1);
    const size_t dot = base.rfind('.');
    if (dot == std::string::npos) {
        FUZZ_CHECK(extension == kKeptExtension);
        FUZZ_CHECK(Join(tokens) == base);
    } else {
        FUZZ_CHECK(extension == base.substr(dot));
        FUZZ_CHECK(Join(tokens) == base.substr(0, dot));
    }
}

// Accepted exactly when there are five tokens and the first is "00" or "02";
// a rejected name leaves every numeric output as it was.
bool CheckGrammar(const char* szPath) {
    std::vector<std::string> tokens;
    SplitRecFileName(szPath, tokens, nullptr);
    const bool inGrammar = tokens.size() == 5 && (tokens[0] == "00" || tokens[0] == "02");

    uint32_t kind = kUntouched, chn = kUntouched, mask = kUntouched, number = kUntouched;
    const bool accepted = ParseRecFileName(szPath, &kind, &chn, &mask, &number, nullptr, nullptr);
    FUZZ_CHECK(accepted == inGrammar);
    if (!accepted) {
        FUZZ_CHECK(kind == kUntouched && chn == kUntouched && mask == kUntouched && number == kUntouched);
    } else {
        FUZZ_CHECK(kind == 0 || kind == 2);
    }
    FUZZ_CHECK(ParseRecFileName(szPath, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) == accepted);
    return accepted;
}

void CheckEngine(const char* szPath, bool inGrammar) {
    CFileSearchFLV* engine = CFileSearchFLV::GetInstance();

    const char* checked = engine->CheckFileName(szPath);
    FUZZ_CHECK(checked == nullptr || checked == szPath);

    std::string extension;
    ParseRecFileName(szPath, nullptr, nullptr, nullptr, nullptr, nullptr, &extension);
    const bool isFlv = inGrammar && CompareNoCase(extension.c_str(), ".flv") == 0;
    FUZZ_CHECK(engine->IsRecFileName(szPath) == (isFlv ? 1 : 0));

    std::vector<uint32_t> channels;
    FUZZ_CHECK(engine->GetFileChannels(szPath, channels) == 1);
    FUZZ_CHECK(channels.size() == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzText path(data, size);
    CheckSplit(path.c_str());
    CheckEngine(path.c_str(), CheckGrammar(path.c_str()));
    return 0;
}
