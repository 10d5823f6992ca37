#include "dzo_compare/annexb_match.h"

#include <set>
#include <vector>

namespace {

struct Unit {
    size_t nOffset;   // of its start code
    size_t nPayload;  // offset of its first byte after the start code
    size_t nEnd;
};

// Splits at every 00 00 01; a zero byte before it belongs to the start code.
std::vector<Unit> Units(const std::string& s) {
    std::vector<size_t> codes;
    for (size_t i = 0; i + 3 <= s.size(); ++i) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            codes.push_back(i > 0 && s[i - 1] == 0 && (codes.empty() || codes.back() + 3 < i) ? i - 1 : i);
            i += 2;
        }
    }
    std::vector<Unit> units;
    for (size_t k = 0; k < codes.size(); ++k) {
        const size_t payload =
            s[codes[k]] == 0 && s[codes[k] + 1] == 0 && s[codes[k] + 2] == 0 ? codes[k] + 4 : codes[k] + 3;
        units.push_back({codes[k], payload, k + 1 < codes.size() ? codes[k + 1] : s.size()});
    }
    return units;
}

bool IsParameterSet(const std::string& s, const Unit& u, bool hevc) {
    if (u.nPayload >= u.nEnd) return false;
    const unsigned char header = static_cast<unsigned char>(s[u.nPayload]);
    if (hevc) {
        const unsigned type = (header >> 1) & 0x3F;
        return type == 32 || type == 33 || type == 34;  // VPS, SPS, PPS
    }
    const unsigned type = header & 0x1F;
    return type == 7 || type == 8;  // SPS, PPS
}

}  // namespace

AnnexBMatch MatchAnnexB(const std::string& ours, const std::string& theirs, const std::string& codec) {
    AnnexBMatch match;
    if (ours == theirs) {
        match.bSame = true;
        return match;
    }
    size_t at = 0;
    while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at]) ++at;
    match.nFirstDifference = at;
    if (codec != "h264" && codec != "hevc") return match;
    const bool hevc = codec == "hevc";

    const std::vector<Unit> a = Units(ours), b = Units(theirs);
    // Leading bytes before the first start code must match too.
    const size_t leadA = a.empty() ? ours.size() : a.front().nOffset;
    const size_t leadB = b.empty() ? theirs.size() : b.front().nOffset;
    if (ours.compare(0, leadA, theirs, 0, leadB) != 0) return match;
    std::set<std::string> theirSets;
    for (const Unit& u : b) {
        if (IsParameterSet(theirs, u, hevc)) theirSets.insert(theirs.substr(u.nPayload, u.nEnd - u.nPayload));
    }
    // After a prepended parameter set the filter writes the next unit with
    // a three-byte start code where FFmpeg's stream may have four: only
    // there may start codes differ.
    size_t i = 0, j = 0;
    bool afterRepeat = false;
    while (i < a.size()) {
        const Unit& u = a[i];
        const bool samePayload = j < b.size() && ours.compare(u.nPayload, u.nEnd - u.nPayload, theirs, b[j].nPayload,
                                                              b[j].nEnd - b[j].nPayload) == 0;
        const bool sameCode = j < b.size() && u.nPayload - u.nOffset == b[j].nPayload - b[j].nOffset;
        if (samePayload && (sameCode || afterRepeat)) {
            ++i;
            ++j;
            afterRepeat = false;
        } else if (IsParameterSet(ours, u, hevc) &&
                   theirSets.count(ours.substr(u.nPayload, u.nEnd - u.nPayload)) != 0) {
            ++match.nRepeatedParameterSets;
            ++i;
            afterRepeat = true;
        } else {
            match.nFirstDifference = u.nOffset;
            return match;
        }
    }
    if (j < b.size()) {
        match.nFirstDifference = ours.size();
        return match;
    }
    match.bSame = true;
    return match;
}
