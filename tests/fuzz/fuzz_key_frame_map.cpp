// The key-frame map driven by operations taken from the fuzzer's bytes, over
// a recording that the bytes describe first: video packets in decode order
// with their key flags and reordering delays. Runs read stretches of it as
// the reader's runs do (from the start or from any packet, to the end or
// not), and questions in between are checked against the recording itself:
// a key frame the map finds is the true one, and "none" means there is
// none. The map can only allow for the reordering it has seen, so answers
// are checked once its delay is the recording's largest.
#include <cstdint>
#include <limits>
#include <vector>

#include "fuzz/fuzz_text.h"
#include "reader/key_frame_map.h"

namespace {

class Bytes {
public:
    Bytes(const uint8_t* pData, size_t nSize) : m_pData(pData), m_nSize(nSize) {}
    bool Empty() const { return m_nAt >= m_nSize; }
    uint8_t Next() { return m_nAt < m_nSize ? m_pData[m_nAt++] : 0; }
    int64_t NextTime(int64_t nSpan) {
        const int64_t n = (int64_t{Next()} << 8) | Next();
        return n % (nSpan + 64) - 32;
    }

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nAt = 0;
};

struct Packet {
    CKeyFrameMap::KeyFrame frame;
    bool bKey;
};

std::vector<Packet> Recording(Bytes* pBytes, int64_t* pMaxDelay) {
    const size_t nCount = 1 + pBytes->Next() % 48;
    std::vector<Packet> packets;
    int64_t nDecode = pBytes->Next() % 16;
    *pMaxDelay = 0;
    for (size_t i = 0; i < nCount; ++i) {
        const uint8_t nByte = pBytes->Next();
        nDecode += 1 + (nByte & 0x0F);
        const int64_t nDelay = (nByte >> 4) & 0x07;
        Packet packet{{nDecode + nDelay, nDecode, static_cast<int64_t>(i) * 100, nDecode}, (nByte & 0x80) != 0};
        *pMaxDelay = std::max(*pMaxDelay, nDelay);
        packets.push_back(packet);
    }
    return packets;
}

const Packet* TrueFirstAfter(const std::vector<Packet>& packets, int64_t nTime, bool bInclusive) {
    const Packet* pBest = nullptr;
    for (const Packet& packet : packets) {
        const int64_t t = packet.frame.nTime;
        if (!packet.bKey || t < nTime || (t == nTime && !bInclusive)) continue;
        if (pBest == nullptr || t < pBest->frame.nTime) pBest = &packet;
    }
    return pBest;
}

const Packet* TrueLastBefore(const std::vector<Packet>& packets, int64_t nTime) {
    const Packet* pBest = nullptr;
    for (const Packet& packet : packets) {
        if (!packet.bKey || packet.frame.nTime >= nTime) continue;
        if (pBest == nullptr || packet.frame.nTime > pBest->frame.nTime) pBest = &packet;
    }
    return pBest;
}

void Check(const CKeyFrameMap& map, const std::vector<Packet>& packets, int64_t nMaxDelay, Bytes* pBytes) {
    const int64_t nTime = pBytes->NextTime(packets.back().frame.nTime);
    const uint8_t nHow = pBytes->Next();
    CKeyFrameMap::KeyFrame key;
    const bool bExact = map.ReorderDelay() == nMaxDelay;
    if (nHow % 3 == 2) {
        const CKeyFrameMap::Answer answer = map.LastBefore(nTime, &key);
        const Packet* pTrue = TrueLastBefore(packets, nTime);
        if (!bExact || answer == CKeyFrameMap::Answer::Unknown) return;
        FUZZ_CHECK((answer == CKeyFrameMap::Answer::None) == (pTrue == nullptr));
        if (pTrue != nullptr) FUZZ_CHECK(key.nTime == pTrue->frame.nTime);
        return;
    }
    const bool bInclusive = nHow % 3 == 1;
    const CKeyFrameMap::Answer answer = map.FirstAfter(nTime, bInclusive, &key);
    const Packet* pTrue = TrueFirstAfter(packets, nTime, bInclusive);
    if (!bExact || answer == CKeyFrameMap::Answer::Unknown) return;
    FUZZ_CHECK((answer == CKeyFrameMap::Answer::None) == (pTrue == nullptr));
    if (pTrue != nullptr) FUZZ_CHECK(key.nTime == pTrue->frame.nTime);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    Bytes bytes(pData, nSize);
    int64_t nMaxDelay = 0;
    const std::vector<Packet> packets = Recording(&bytes, &nMaxDelay);
    CKeyFrameMap map;
    for (int nOps = 0; nOps < 256 && !bytes.Empty(); ++nOps) {
        const uint8_t nOp = bytes.Next();
        if (nOp % 4 == 0) {
            const size_t nFrom = bytes.Next() % packets.size();
            const size_t nCount = bytes.Next() % (packets.size() - nFrom + 1);
            map.BeginRun(nFrom == 0);
            for (size_t i = nFrom; i < nFrom + nCount; ++i) map.AddVideoPacket(packets[i].frame, packets[i].bKey);
            // A run may stop before the end, or be asked about while it goes.
            if ((nOp & 0x10) == 0) map.EndRun(nFrom + nCount == packets.size());
        } else if (nOp % 4 == 1) {
            CKeyFrameMap::KeyFrame anchor;
            map.AnchorFor(bytes.NextTime(packets.back().frame.nTime), &anchor);
            int64_t nStart = 0;
            map.StretchStart(bytes.NextTime(packets.back().frame.nTime), &nStart);
        } else {
            Check(map, packets, nMaxDelay, &bytes);
        }
    }
    return 0;
}
