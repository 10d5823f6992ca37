// The container probe on any first bytes, under each extension a recording's
// name may have: what it names is one of the recording containers, and when
// the FLV check is sure, the probe names that same demuxer.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "fuzz/fuzz_text.h"
#include "reader/container_probe.h"

namespace {

const char* const kNames[] = {"a.flv", "a.mp4", "a.mkv", "a.avi", "a.ts", "a.h264", "a.265", "a", "a.FLV", "a.dat"};

// A demuxer's own name may list several ("matroska,webm"): the demuxers are
// compared, not their names.
bool IsRecordingContainer(const AVInputFormat* pFormat) {
    static const std::vector<const AVInputFormat*> formats = [] {
        std::vector<const AVInputFormat*> found;
        for (const std::string& name : RecordingContainerNames()) found.push_back(av_find_input_format(name.c_str()));
        return found;
    }();
    return std::find(formats.begin(), formats.end(), pFormat) != formats.end();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (nSize == 0) return 0;
    const char* szName = kNames[pData[0] % (sizeof kNames / sizeof kNames[0])];
    const size_t nHead = nSize - 1;
    std::unique_ptr<uint8_t[]> head(new uint8_t[nHead + 1]);
    std::copy(pData + 1, pData + nSize, head.get());
    const ProbedContainer probed = ProbeContainer(head.get(), nHead, szName);
    if (probed.pFormat != nullptr) FUZZ_CHECK(IsRecordingContainer(probed.pFormat));
    const AVInputFormat* pSure = SureFlvContainer(head.get(), nHead, szName);
    if (pSure != nullptr) FUZZ_CHECK(probed.pFormat == pSure);
    return 0;
}
