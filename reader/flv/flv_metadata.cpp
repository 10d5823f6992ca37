/*
 * Reads the metadata that an FLV file's head states, without a demuxer. A byte search tells
 * whether a framerate number key is present at all. For a full read, FlvHeadStatedDurationUs
 * checks the file header and first tag and passes the tag body to ReadFlvOnMetaData. That function
 * reads the name with one CAmfReader and the value with another, starting where the name ends.
 * Value recurses through Members and Elements, keeping the demuxer's limits, and Note records
 * members of the top-level object into the shared FlvStatedMetadata.
 */
#include "reader/flv/flv_metadata.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "reader/flv/big_endian.h"
#include "reader/flv/flv_format.h"

namespace {

// An AMF key is its 16-bit length and its bytes; a number value follows as
// type 0 and eight bytes.
constexpr unsigned char kFrameRateKey[] = {0x00, 0x09, 'f', 'r', 'a', 'm', 'e', 'r', 'a', 't', 'e', 0x00};
constexpr size_t kNumberBytes = 8;

}  // namespace

bool FlvHeadStatesFrameRate(const unsigned char* pHead, size_t nLength) {
    if (pHead == nullptr) return false;
    const unsigned char* pEnd = pHead + nLength;
    const unsigned char* pFound = std::search(pHead, pEnd, std::begin(kFrameRateKey), std::end(kFrameRateKey));
    // The match must leave room for the key, its trailing number type byte, and eight number
    // bytes: with the 12-byte key, at least 20 bytes from the match to the end.
    return pFound != pEnd && static_cast<size_t>(pEnd - pFound) >= sizeof kFrameRateKey + kNumberBytes;
}

namespace {

// AMF0 value types.
enum AmfType : uint8_t {
    kAmfNumber = 0,
    kAmfBool = 1,
    kAmfString = 2,
    kAmfObject = 3,
    kAmfNull = 5,
    kAmfUndefined = 6,
    kAmfMixedArray = 8,
    kAmfObjectEnd = 9,
    kAmfArray = 10,
    kAmfDate = 11,
    kAmfUnsupported = 13,
};
// What the demuxer follows: nesting, and the string lengths it keeps.
constexpr int kMostDepth = 16;
constexpr size_t kMostStringBytes = 1024;
constexpr size_t kMostNameBytes = 32;

// Reads AMF0 values as FFmpeg's FLV demuxer does, and fails wherever it
// would read in part or past the body.
class CAmfReader {
public:
    CAmfReader(const unsigned char* pBytes, size_t nLength, FlvStatedMetadata* pMetadata)
        : m_pBytes(pBytes), m_nLength(nLength), m_pMetadata(pMetadata) {}

    // A string of fewer than nLimit bytes; a key ends at its first NUL as
    // the demuxer's C string does.
    bool String(size_t nLimit, std::string* pValue, size_t* pBytes = nullptr) {
        const unsigned char* p = Take(2);
        if (p == nullptr) return false;
        const size_t nBytes = ReadBigEndian(p, 2);
        // The length is reported before the limit check, so a caller sees it even when the string
        // fails.
        if (pBytes != nullptr) *pBytes = nBytes;
        // A limit of 1024 admits at most 1023 bytes.
        if (nBytes >= nLimit) return false;
        const unsigned char* pText = Take(nBytes);
        if (pText == nullptr) return false;
        pValue->assign(reinterpret_cast<const char*>(pText), nBytes);
        // Cuts at the first NUL: the bytes "ab\0c" give "ab".
        pValue->resize(std::strlen(pValue->c_str()));
        return true;
    }

    bool Value(const std::string* pKey, int nDepth) {
        // The top value is read at depth 0 and its members at 1, so nesting deeper than 16 fails
        // the whole read.
        if (nDepth > kMostDepth) return false;
        const unsigned char* pType = Take(1);
        if (pType == nullptr) return false;
        double dNumber = 0.0;
        switch (*pType) {
            case kAmfNumber:
                if (!Number(&dNumber)) return false;
                break;
            case kAmfBool:
                if (Take(1) == nullptr) return false;
                // The bool's byte becomes the number given to Note.
                dNumber = m_pBytes[m_nPos - 1];
                break;
            case kAmfString: {
                std::string text;
                if (!String(kMostStringBytes, &text)) return false;
                break;
            }
            case kAmfObject:
                // Only a keyframes object that is a member of the top-level value counts.
                if (pKey != nullptr && nDepth == 1 && *pKey == "keyframes") m_pMetadata->bIndexOrStream = true;
                if (!Members(nDepth)) return false;
                break;
            case kAmfNull:
            case kAmfUndefined:
            case kAmfUnsupported:
                break;
            case kAmfMixedArray:
                if (Take(4) == nullptr || !Members(nDepth)) return false;
                break;
            case kAmfArray:
                if (!Elements(nDepth)) return false;
                break;
            case kAmfDate:
                if (Take(10) == nullptr) return false;
                break;
            default:
                return false;
        }
        // Numbers and bools nested deeper than the top-level members are read but not recorded.
        if (pKey != nullptr && nDepth == 1 && (*pType == kAmfNumber || *pType == kAmfBool)) Note(*pKey, dNumber);
        return true;
    }

private:
    const unsigned char* Take(size_t nBytes) {
        // m_nPos never passes m_nLength, so the subtraction cannot wrap; a refused take leaves the
        // position where it was.
        if (nBytes > m_nLength - m_nPos) return nullptr;
        const unsigned char* p = m_pBytes + m_nPos;
        m_nPos += nBytes;
        return p;
    }

    bool Number(double* pNumber) {
        const unsigned char* p = Take(8);
        if (p == nullptr) return false;
        // The eight big-endian bytes are assembled into one integer and their bits taken as the
        // double.
        const uint64_t bits = (uint64_t{ReadBe32(p)} << 32) | ReadBe32(p + 4);
        std::memcpy(pNumber, &bits, sizeof bits);
        return true;
    }

    // Named members up to the empty name and the end marker. The demuxer
    // stops looking for names two bytes before the body's end.
    bool Members(int nDepth) {
        // With a length of 10, names are read from position 7 but not from 8; the byte there must
        // then be the end marker.
        while (m_nPos + 2 < m_nLength) {
            std::string key;
            size_t nKeyBytes = 0;
            if (!String(kMostStringBytes, &key, &nKeyBytes)) return false;
            // After the empty name, the next byte must be the end marker.
            if (nKeyBytes == 0) break;  // the empty name before the end marker
            if (!Value(&key, nDepth + 1)) return false;
        }
        const unsigned char* pEnd = Take(1);
        return pEnd != nullptr && *pEnd == kAmfObjectEnd;
    }

    bool Elements(int nDepth) {
        const unsigned char* p = Take(4);
        if (p == nullptr) return false;
        const uint32_t nCount = ReadBe32(p);
        for (uint32_t i = 0; i < nCount; ++i) {
            // The demuxer stops a byte before the body's end, the rest unread.
            if (m_nPos + 1 >= m_nLength || !Value(nullptr, nDepth + 1)) return false;
        }
        return true;
    }

    void Note(const std::string& key, double dNumber) {
        if (key == "duration") {
            m_pMetadata->bDuration = true;
            m_pMetadata->dDuration = dNumber;
        } else if (key == "framerate") {
            m_pMetadata->bFrameRate = true;
            m_pMetadata->dFrameRate = dNumber;
        } else if (key == "datastream") {
            m_pMetadata->bIndexOrStream = true;
        }
    }

    const unsigned char* m_pBytes;
    size_t m_nLength;
    size_t m_nPos = 0;
    FlvStatedMetadata* m_pMetadata;
};

}  // namespace

bool ReadFlvOnMetaData(const unsigned char* pBody, size_t nLength, FlvStatedMetadata* pMetadata) {
    if (pBody == nullptr || pMetadata == nullptr) return false;
    *pMetadata = FlvStatedMetadata{};
    std::string name;
    if (nLength < 1 || pBody[0] != kAmfString) return false;
    const unsigned char* pRest = pBody + 1;
    CAmfReader nameReader(pRest, nLength - 1, pMetadata);
    if (!nameReader.String(kMostNameBytes, &name) || name != "onMetaData") return false;
    // The success of String guarantees that the name lies inside the body: "onMetaData" gives 1 +
    // 2 + 10 = 13.
    const size_t nNameEnd = 1 + 2 + ReadBigEndian(pRest, 2);
    CAmfReader valueReader(pBody + nNameEnd, nLength - nNameEnd, pMetadata);
    const std::string key = "onMetaData";
    // The checks also require the stored duration and frame rate to be finite.
    return valueReader.Value(&key, 0) && std::isfinite(pMetadata->dDuration) && std::isfinite(pMetadata->dFrameRate);
}

int64_t FlvHeadStatedDurationUs(const unsigned char* pHead, size_t nLength) {
    constexpr size_t kBodyFrom = kFlvFirstTag + kFlvTagHeaderSize;
    // The header's data offset must equal the header size, and the first tag must be a script tag.
    if (pHead == nullptr || nLength < kBodyFrom || ReadBe32(pHead + 5) != kFlvHeaderSize ||
        pHead[kFlvFirstTag] != kFlvTagScript) {
        return 0;
    }
    const size_t nSize = ReadBe24(pHead + kFlvFirstTag + 1);
    FlvStatedMetadata metadata;
    // The whole script body must lie inside the bytes given.
    if (nSize > nLength - kBodyFrom || !ReadFlvOnMetaData(pHead + kBodyFrom, nSize, &metadata) || !metadata.bDuration) {
        return 0;
    }
    const double dUs = metadata.dDuration * 1000000.0;
    // A duration of 12.5 gives 12500000 µs. Zero, negative and NaN values, and values near the
    // int64 range, give 0.
    return dUs > 0.0 && dUs < 9.0e18 ? static_cast<int64_t>(dUs) : 0;
}
