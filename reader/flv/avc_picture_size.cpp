/*
 * Reads the picture size from the first sequence parameter set of an AVC configuration record.
 * ReadAvcPictureSize checks the record header and the first set's 16-bit length. ReadSpsSize then
 * reads the unescaped payload field by field, with helpers that read or skip the high-profile
 * fields, the scaling lists and the picture order count fields, until it reaches the macroblock
 * counts and the cropping window. Every step returns false on a value out of range or once the bit
 * reader is no longer Ok, and *pSize is written only on success.
 */
#include "reader/flv/avc_picture_size.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "reader/flv/rbsp_bits.h"

namespace {

// The configuration record: version, profile, compatibility, level, the
// length size, then the count of parameter sets and the first one's length.
constexpr size_t kRecordHeader = 6;
constexpr uint8_t kSpsNalType = 7;
// Bounds the width in macroblocks and the height in map units, so the sizes computed below stay
// far inside int.
constexpr int kMostMacroblocks = 1 << 16;

// The profiles whose sequence parameter sets state the chroma format, the
// bit depths and the scaling matrices.
bool HasChromaFormat(uint32_t nProfile) {
    constexpr uint32_t kProfiles[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
    return std::find(std::begin(kProfiles), std::end(kProfiles), nProfile) != std::end(kProfiles);
}

// The list is delta-coded: each entry is the last value plus a signed delta, mod 256. Once the
// next value becomes 0, no more deltas are read. For example, last 8 and delta -8 give (8 - 8 +
// 256) % 256 = 0.
void SkipScalingList(CBitReader* pBits, int nSize) {
    int nLast = 8;
    int nNext = 8;
    for (int j = 0; j < nSize && pBits->Ok(); ++j) {
        if (nNext != 0) nNext = (nLast + pBits->Se() + 256) % 256;
        nLast = nNext == 0 ? nLast : nNext;
    }
}

struct ChromaFormat {
    uint32_t nIdc = 1;
    bool bSeparatePlanes = false;
};

// The high profiles' chroma format, bit depths and scaling matrices.
bool ReadHighProfileFields(CBitReader* pBits, ChromaFormat* pChroma) {
    pChroma->nIdc = pBits->Ue();
    // A chroma_format_idc above 3 is refused.
    if (pChroma->nIdc > 3) return false;
    if (pChroma->nIdc == 3) pChroma->bSeparatePlanes = pBits->Bit() != 0;
    const uint32_t nLumaDepth = pBits->Ue() + 8;
    const uint32_t nChromaDepth = pBits->Ue() + 8;
    // Refuses bit depths above 14 and a chroma depth that differs from the luma depth.
    if (nLumaDepth > 14 || nChromaDepth != nLumaDepth) return false;
    pBits->Bit();  // qpprime_y_zero_transform_bypass_flag
    if (pBits->Bit() != 0) {
        // A 4:4:4 stream has 12 scaling list flags and the others have 8. The first six lists have
        // 16 entries and the rest have 64.
        const int nLists = pChroma->nIdc == 3 ? 12 : 8;
        for (int i = 0; i < nLists; ++i) {
            if (pBits->Bit() != 0) SkipScalingList(pBits, i < 6 ? 16 : 64);
        }
    }
    return pBits->Ok();
}

bool SkipPictureOrderCount(CBitReader* pBits) {
    // Type 0 carries one number. Type 1 carries a flag, two signed offsets and a cycle of at most
    // 255 signed offsets. Type 2 carries nothing, and any other type is refused.
    const uint32_t nType = pBits->Ue();
    if (nType == 0) {
        pBits->Ue();
    } else if (nType == 1) {
        pBits->Bit();
        pBits->Se();
        pBits->Se();
        const uint32_t nCycle = pBits->Ue();
        if (nCycle > 255) return false;
        for (uint32_t i = 0; i < nCycle && pBits->Ok(); ++i) pBits->Se();
    } else if (nType != 2) {
        return false;
    }
    return pBits->Ok();
}

bool ReadSpsSize(const uint8_t* pNal, size_t nLength, AvcPictureSize* pSize) {
    if (nLength < 4 || (pNal[0] & 0x1F) != kSpsNalType) return false;
    CBitReader bits(UnescapedPayload(pNal, nLength));
    const uint32_t nProfile = bits.Bits(8);
    bits.Bits(16);  // constraint flags, level
    // seq_parameter_set_id must be below 32.
    if (bits.Ue() >= 32) return false;
    ChromaFormat chroma;
    if (HasChromaFormat(nProfile) && !ReadHighProfileFields(&bits, &chroma)) return false;
    bits.Ue();  // log2_max_frame_num_minus4
    if (!SkipPictureOrderCount(&bits)) return false;
    bits.Ue();   // max_num_ref_frames
    bits.Bit();  // gaps_in_frame_num_value_allowed_flag
    const uint32_t nWidthMbs = bits.Ue() + 1;
    // The height comes in map units, which are two macroblocks tall when frames may be coded as
    // fields (frame_mbs_only_flag 0).
    const uint32_t nHeightUnits = bits.Ue() + 1;
    const uint32_t bFrameMbsOnly = bits.Bit();
    // mb_adaptive_frame_field_flag is present only when frames may be coded as fields.
    if (bFrameMbsOnly == 0) bits.Bit();
    bits.Bit();  // direct_8x8_inference_flag
    uint32_t crop[4] = {0, 0, 0, 0};
    if (bits.Bit() != 0) {
        for (uint32_t& nCrop : crop) nCrop = bits.Ue();
    }
    if (!bits.Ok() || nWidthMbs > kMostMacroblocks || nHeightUnits > kMostMacroblocks) return false;
    const bool bMono = chroma.nIdc == 0 || chroma.bSeparatePlanes;
    // The crop step is 1 for monochrome, separate planes or 4:4:4, and 2 otherwise. Vertically it
    // is 2 for 4:2:0 only, doubled for field coding. For example, 4:2:0 frame-only with 68 map
    // units gives 1088 rows, and a bottom crop of 4 gives 1088 - 2*4 = 1080.
    const int64_t nCropX = bMono || chroma.nIdc == 3 ? 1 : 2;
    const int64_t nCropY = (bMono || chroma.nIdc != 1 ? 1 : 2) * (2 - int64_t{bFrameMbsOnly});
    const int64_t nWidth = int64_t{nWidthMbs} * 16 - nCropX * (int64_t{crop[0]} + crop[1]);
    const int64_t nHeight =
        int64_t{nHeightUnits} * 16 * (2 - int64_t{bFrameMbsOnly}) - nCropY * (int64_t{crop[2]} + crop[3]);
    // A cropping window that removes the whole picture is refused.
    if (nWidth <= 0 || nHeight <= 0) return false;
    pSize->nWidth = static_cast<int>(nWidth);
    pSize->nHeight = static_cast<int>(nHeight);
    return true;
}

}  // namespace

bool ReadAvcPictureSize(const uint8_t* pRecord, size_t nLength, AvcPictureSize* pSize) {
    // Byte 0 is the version and must be 1.
    if (pRecord == nullptr || pSize == nullptr || nLength < kRecordHeader + 2 || pRecord[0] != 1) return false;
    // The low five bits of byte 5 count the sequence parameter sets, and there must be at least
    // one. Bytes 6 and 7 give the first set's length.
    if ((pRecord[5] & 0x1F) == 0) return false;
    const size_t nSps = (size_t{pRecord[6]} << 8) | pRecord[7];
    if (nSps == 0 || kRecordHeader + 2 + nSps > nLength) return false;
    return ReadSpsSize(pRecord + kRecordHeader + 2, nSps, pSize);
}
