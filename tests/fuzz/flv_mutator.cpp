#include "fuzz/flv_mutator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t* pData, size_t nSize, size_t nMaxSize);

namespace {

constexpr size_t kFileHeaderSize = 9;
constexpr size_t kTagHeaderSize = 11;
constexpr size_t kTrailerSize = 4;

struct Tag {
    uint8_t nType = 0;
    uint32_t nTime = 0;  // 24 bits and the extension byte on top
    uint32_t nStream = 0;
    std::vector<uint8_t> body;
    // The trailer as written; kept unless a mutation breaks it on purpose.
    bool bTrailerWrong = false;
    uint32_t nTrailer = 0;
};

struct FlvImage {
    std::vector<uint8_t> head;  // file header and the first trailer
    std::vector<Tag> tags;
    std::vector<uint8_t> rest;  // bytes after the last whole tag
};

uint32_t Read24(const uint8_t* p) { return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]; }
uint32_t Read32(const uint8_t* p) { return (Read24(p) << 8) | p[3]; }

void Put24(std::vector<uint8_t>* pOut, uint32_t n) {
    pOut->push_back(static_cast<uint8_t>(n >> 16));
    pOut->push_back(static_cast<uint8_t>(n >> 8));
    pOut->push_back(static_cast<uint8_t>(n));
}
void Put32(std::vector<uint8_t>* pOut, uint32_t n) {
    Put24(pOut, n >> 8);
    pOut->push_back(static_cast<uint8_t>(n));
}

// False when the bytes do not begin as FLV; tags are taken while whole.
bool Parse(const uint8_t* pData, size_t nSize, FlvImage* pImage) {
    if (nSize < kFileHeaderSize + kTrailerSize || std::memcmp(pData, "FLV", 3) != 0) return false;
    pImage->head.assign(pData, pData + kFileHeaderSize + kTrailerSize);
    size_t nPos = kFileHeaderSize + kTrailerSize;
    while (nSize - nPos >= kTagHeaderSize) {
        const uint8_t* p = pData + nPos;
        const uint32_t nBody = Read24(p + 1);
        if (nSize - nPos - kTagHeaderSize < size_t{nBody} + kTrailerSize) break;
        Tag tag;
        tag.nType = p[0];
        tag.nTime = Read24(p + 4) | (uint32_t{p[7]} << 24);
        tag.nStream = Read24(p + 8);
        tag.body.assign(p + kTagHeaderSize, p + kTagHeaderSize + nBody);
        tag.nTrailer = Read32(p + kTagHeaderSize + nBody);
        tag.bTrailerWrong = tag.nTrailer != kTagHeaderSize + nBody;
        pImage->tags.push_back(std::move(tag));
        nPos += kTagHeaderSize + nBody + kTrailerSize;
    }
    pImage->rest.assign(pData + nPos, pData + nSize);
    return true;
}

std::vector<uint8_t> Serialise(const FlvImage& image) {
    std::vector<uint8_t> out = image.head;
    for (const Tag& tag : image.tags) {
        out.push_back(tag.nType);
        Put24(&out, static_cast<uint32_t>(tag.body.size()));
        Put24(&out, tag.nTime & 0xFFFFFF);
        out.push_back(static_cast<uint8_t>(tag.nTime >> 24));
        Put24(&out, tag.nStream);
        out.insert(out.end(), tag.body.begin(), tag.body.end());
        Put32(&out, tag.bTrailerWrong ? tag.nTrailer : static_cast<uint32_t>(kTagHeaderSize + tag.body.size()));
    }
    out.insert(out.end(), image.rest.begin(), image.rest.end());
    return out;
}

class Mutator {
public:
    explicit Mutator(unsigned int nSeed) : m_random(nSeed) {}

    size_t Below(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }
    bool OneIn(size_t n) { return Below(n) == 0; }
    uint32_t Any32() { return static_cast<uint32_t>(m_random()); }

    // A time that moves the way damaged recordings move: jumps, reversals,
    // repeats, wrap-around of the 24 bits, the extension byte.
    uint32_t TimeNear(uint32_t nTime, uint32_t nPrevious) {
        switch (Below(7)) {
            case 0:
                return nTime + static_cast<uint32_t>(Below(100000));
            case 1:
                return nTime - static_cast<uint32_t>(Below(100000));
            case 2:
                return nPrevious;
            case 3:
                return nPrevious - 1;
            case 4:
                return 0xFFFFFF - static_cast<uint32_t>(Below(3));
            case 5:
                return nTime ^ (uint32_t{1} << Below(32));
            default:
                return Any32();
        }
    }

    void MutateVideoBody(Tag* pTag) {
        std::vector<uint8_t>& body = pTag->body;
        if (body.empty()) body.push_back(0x17);
        static const uint8_t kCodecs[] = {2, 4, 7, 12, 13, 0, 15};
        switch (Below(7)) {
            case 5:
                MakeInterFlaggedKeyPicture(&body);
                return;
            case 6:
                MakeEnhancedVideo(&body);
                return;
            case 0:
                body[0] = static_cast<uint8_t>((body[0] & 0xF0) | kCodecs[Below(sizeof kCodecs)]);
                break;
            case 1:
                body[0] = static_cast<uint8_t>((body[0] & 0x0F) | (Below(16) << 4));
                break;
            case 2:  // the AVC/HEVC packet type
                if (body.size() < 2) body.resize(2);
                body[1] = static_cast<uint8_t>(Below(4) == 0 ? Any32() : Below(3));
                break;
            case 3:  // the composition time offset
                if (body.size() < 5) body.resize(5);
                for (size_t i = 2; i < 5; ++i) body[i] = static_cast<uint8_t>(OneIn(2) ? 0xFF : Below(256));
                break;
            default:
                MutateInside(&body, 2);
                break;
        }
    }

    // A picture whose tag is flagged inter but whose first NAL unit is an
    // IDR slice or an I slice (what FFmpeg's parser may give as key).
    void MakeInterFlaggedKeyPicture(std::vector<uint8_t>* pBody) {
        std::vector<uint8_t>& body = *pBody;
        if (body.size() < 11) body.resize(11);
        body[0] = static_cast<uint8_t>(0x20 | (body[0] & 0x0F));
        body[1] = 1;
        if (OneIn(2)) {
            body[9] = 0x65;  // IDR slice
        } else {
            body[9] = 0x41;   // slice of a non-IDR picture,
            body[10] = 0x88;  // first macroblock 0, slice type 7 (I)
        }
    }

    // The extended video header: a frame type, a packet type (sequence
    // start, coded frames with and without composition time, end, metadata,
    // multitrack, ModEx) and a FourCC, the rest of the body as it was.
    void MakeEnhancedVideo(std::vector<uint8_t>* pBody) {
        static const char* const kFourCcs[] = {"avc1", "hvc1", "av01", "vp09", "xxxx"};
        static const uint8_t kPacketTypes[] = {0, 1, 2, 3, 4, 5, 6, 7};
        const auto nFrame = static_cast<uint8_t>(1 + Below(2));
        std::vector<uint8_t> body{static_cast<uint8_t>(0x80 | (nFrame << 4) | kPacketTypes[Below(8)])};
        const char* szFourCc = kFourCcs[Below(5)];
        body.insert(body.end(), szFourCc, szFourCc + 4);
        const size_t nKeep = std::min<size_t>(pBody->size(), 5);
        body.insert(body.end(), pBody->begin() + static_cast<std::ptrdiff_t>(nKeep), pBody->end());
        *pBody = std::move(body);
    }

    void MakeEnhancedAudio(std::vector<uint8_t>* pBody) {
        static const char* const kFourCcs[] = {"Opus", "mp4a", ".mp3", "fLaC", "ac-3", "ec-3"};
        std::vector<uint8_t> body{static_cast<uint8_t>(0x90 | Below(6))};
        const char* szFourCc = kFourCcs[Below(6)];
        body.insert(body.end(), szFourCc, szFourCc + 4);
        const size_t nKeep = std::min<size_t>(pBody->size(), 2);
        body.insert(body.end(), pBody->begin() + static_cast<std::ptrdiff_t>(nKeep), pBody->end());
        *pBody = std::move(body);
    }

    void MutateAudioBody(Tag* pTag) {
        std::vector<uint8_t>& body = pTag->body;
        if (body.empty()) body.push_back(0xAF);
        static const uint8_t kFormats[] = {10, 2, 7, 8, 0, 3, 11, 14, 15};
        switch (Below(4)) {
            case 3:
                MakeEnhancedAudio(&body);
                break;
            case 0:
                body[0] = static_cast<uint8_t>((body[0] & 0x0F) | (kFormats[Below(sizeof kFormats)] << 4));
                break;
            case 1:
                body[0] = static_cast<uint8_t>((body[0] & 0xF0) | Below(16));
                break;
            default:
                MutateInside(&body, 1);
                break;
        }
    }

    // A byte, a run of bytes or the length of the body past nFrom: inside a
    // configuration record, NAL lengths, AMF values of the metadata.
    void MutateInside(std::vector<uint8_t>* pBody, size_t nFrom) {
        if (pBody->size() <= nFrom || OneIn(6)) {
            pBody->resize(nFrom + Below(pBody->size() + 16));
            return;
        }
        const size_t nAt = nFrom + Below(pBody->size() - nFrom);
        switch (Below(4)) {
            case 0:
                (*pBody)[nAt] = static_cast<uint8_t>(Any32());
                break;
            case 1:
                (*pBody)[nAt] ^= static_cast<uint8_t>(1u << Below(8));
                break;
            case 2:
                (*pBody)[nAt] = OneIn(2) ? 0xFF : 0x00;
                break;
            default:
                pBody->resize(nAt);
                break;
        }
    }

    void MutateTag(FlvImage* pImage) {
        const size_t nAt = Below(pImage->tags.size());
        Tag& tag = pImage->tags[nAt];
        const uint32_t nPrevious = nAt > 0 ? pImage->tags[nAt - 1].nTime : 0;
        switch (Below(7)) {
            case 0:
                tag.nType = static_cast<uint8_t>(OneIn(4) ? Any32() : std::array<uint8_t, 3>{8, 9, 18}[Below(3)]);
                break;
            case 1:
                tag.nTime = TimeNear(tag.nTime, nPrevious);
                break;
            case 2:  // 1 is what some writers put there
                tag.nStream = std::array<uint32_t, 3>{0, 1, Any32() & 0xFFFFFF}[Below(3)];
                break;
            case 3:
                tag.bTrailerWrong = true;
                tag.nTrailer = WrongTrailer(tag);
                break;
            default:
                if (tag.nType == 9)
                    MutateVideoBody(&tag);
                else if (tag.nType == 8)
                    MutateAudioBody(&tag);
                else
                    MutateInside(&tag.body, 0);
                break;
        }
    }

    // Trailers as writers get them wrong: anything, 0, the data size alone
    // or with 10 for the header, or a few bytes off.
    uint32_t WrongTrailer(const Tag& tag) {
        const auto nBody = static_cast<uint32_t>(tag.body.size());
        switch (Below(5)) {
            case 0:
                return 0;
            case 1:
                return nBody;
            case 2:
                return nBody + 10;
            case 3:
                return static_cast<uint32_t>(kTagHeaderSize + nBody + Below(5) - 2);
            default:
                return Any32();
        }
    }

    // Every later tag's time moved by one amount: a jump or a reversal that
    // lasts, as when the recorder's clock was set.
    void ShiftTimes(FlvImage* pImage) {
        const size_t nFrom = Below(pImage->tags.size());
        const uint32_t nShift = OneIn(2) ? static_cast<uint32_t>(Below(1u << 20)) : Any32();
        for (size_t i = nFrom; i < pImage->tags.size(); ++i) pImage->tags[i].nTime += nShift;
    }

    // A clock that restarts: from some tag on, times start again at 0, or
    // step back a few seconds, and run on from there.
    void ResetClock(FlvImage* pImage) {
        const size_t nFrom = Below(pImage->tags.size());
        const uint32_t nAt = pImage->tags[nFrom].nTime;
        const uint32_t nBack = OneIn(2) ? nAt : std::min<uint32_t>(nAt, static_cast<uint32_t>(Below(5000)));
        for (size_t i = nFrom; i < pImage->tags.size(); ++i) pImage->tags[i].nTime -= nBack;
    }

    // Audio on a clock of its own, far from the video's (a minute and more,
    // or anything), from the start or from some tag on.
    void ShiftAudioClock(FlvImage* pImage) {
        const size_t nFrom = OneIn(2) ? 0 : Below(pImage->tags.size());
        const uint32_t nShift = OneIn(2) ? static_cast<uint32_t>(60000 + Below(100000)) : Any32();
        for (size_t i = nFrom; i < pImage->tags.size(); ++i) {
            if (pImage->tags[i].nType == 8) pImage->tags[i].nTime += nShift;
        }
    }

    // A sequence header again later, its record changed inside (another
    // picture size, most often, when the change hits the SPS).
    void RepeatSequenceHeader(FlvImage* pImage) {
        std::vector<Tag>& tags = pImage->tags;
        const auto header = std::find_if(
            tags.begin(), tags.end(), [](const Tag& t) { return t.nType == 9 && t.body.size() > 5 && t.body[1] == 0; });
        if (header == tags.end()) return;
        Tag copy = *header;
        MutateInside(&copy.body, 8);
        const size_t nAt = Below(tags.size() + 1);
        if (nAt < tags.size()) copy.nTime = tags[nAt].nTime;
        tags.insert(tags.begin() + static_cast<std::ptrdiff_t>(nAt), std::move(copy));
    }

    void ReorderTags(FlvImage* pImage) {
        std::vector<Tag>& tags = pImage->tags;
        const size_t nAt = Below(tags.size());
        switch (Below(3)) {
            case 0:
                tags.erase(tags.begin() + static_cast<std::ptrdiff_t>(nAt));
                break;
            case 1:
                tags.insert(tags.begin() + static_cast<std::ptrdiff_t>(Below(tags.size() + 1)), tags[nAt]);
                break;
            default:
                std::swap(tags[nAt], tags[Below(tags.size())]);
                break;
        }
    }

    // The tail as power loss leaves it: cut anywhere, or zero-filled (the
    // file system kept the length but not the data).
    void DamageTail(std::vector<uint8_t>* pBytes) {
        if (pBytes->empty()) return;
        const size_t nAt = Below(pBytes->size());
        if (OneIn(2)) {
            pBytes->resize(nAt);
        } else {
            std::fill(pBytes->begin() + static_cast<std::ptrdiff_t>(nAt), pBytes->end(), 0);
        }
    }

    void MutateHead(FlvImage* pImage) {
        std::vector<uint8_t>& head = pImage->head;
        switch (Below(3)) {
            case 0:
                head[4] = static_cast<uint8_t>(Below(4) == 0 ? Any32() : std::array<uint8_t, 4>{1, 4, 5, 0}[Below(4)]);
                break;
            case 1:
                head[8] = static_cast<uint8_t>(OneIn(2) ? 9 : Any32());
                break;
            default:
                head[3] = static_cast<uint8_t>(OneIn(2) ? 1 : Any32());
                break;
        }
    }

private:
    std::minstd_rand m_random;
};

size_t Emit(const std::vector<uint8_t>& bytes, uint8_t* pOut, size_t nMaxSize) {
    const size_t nSize = std::min(bytes.size(), nMaxSize);
    if (nSize > 0) std::memcpy(pOut, bytes.data(), nSize);
    return nSize;
}

}  // namespace

size_t MutateFlv(uint8_t* pData, size_t nSize, size_t nMaxSize, unsigned int nSeed) {
    Mutator mutator(nSeed);
    FlvImage image;
    // One input in five gets byte mutation all the same: what no structured
    // change reaches (the header's fields, bytes between tags).
    if (mutator.OneIn(5) || !Parse(pData, nSize, &image) || image.tags.empty()) {
        return LLVMFuzzerMutate(pData, nSize, nMaxSize);
    }
    const size_t nChanges = 1 + mutator.Below(3);
    bool bDamageTail = false;
    for (size_t i = 0; i < nChanges && !image.tags.empty(); ++i) {
        switch (mutator.Below(13)) {
            case 0:
                mutator.ShiftTimes(&image);
                break;
            case 10:
                mutator.ResetClock(&image);
                break;
            case 11:
                mutator.ShiftAudioClock(&image);
                break;
            case 12:
                mutator.RepeatSequenceHeader(&image);
                break;
            case 1:
                mutator.ReorderTags(&image);
                break;
            case 2:
                bDamageTail = true;
                break;
            case 3:
                mutator.MutateHead(&image);
                break;
            default:
                mutator.MutateTag(&image);
                break;
        }
    }
    std::vector<uint8_t> bytes = Serialise(image);
    if (bDamageTail) mutator.DamageTail(&bytes);
    return Emit(bytes, pData, nMaxSize);
}

size_t CrossOverFlv(const uint8_t* pData1, size_t nSize1, const uint8_t* pData2, size_t nSize2, uint8_t* pOut,
                    size_t nMaxOutSize, unsigned int nSeed) {
    Mutator mutator(nSeed);
    FlvImage first;
    FlvImage second;
    if (!Parse(pData1, nSize1, &first) || !Parse(pData2, nSize2, &second)) {
        // Halves of the two, as byte crossover would join them.
        std::vector<uint8_t> bytes(pData1, pData1 + mutator.Below(nSize1 + 1));
        const size_t nFrom = mutator.Below(nSize2 + 1);
        bytes.insert(bytes.end(), pData2 + nFrom, pData2 + nSize2);
        return Emit(bytes, pOut, nMaxOutSize);
    }
    first.tags.resize(mutator.Below(first.tags.size() + 1));
    const size_t nFrom = mutator.Below(second.tags.size() + 1);
    first.tags.insert(first.tags.end(), second.tags.begin() + static_cast<std::ptrdiff_t>(nFrom), second.tags.end());
    first.rest = mutator.OneIn(2) ? second.rest : std::vector<uint8_t>{};
    return Emit(Serialise(first), pOut, nMaxOutSize);
}
