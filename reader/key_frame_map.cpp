#include "reader/key_frame_map.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int64_t kFromStart = std::numeric_limits<int64_t>::min();
constexpr int64_t kToEnd = std::numeric_limits<int64_t>::max();

}  // namespace

void CKeyFrameMap::BeginRun(bool bFromStart) {
    m_bInRun = true;
    m_bRunFromStart = bFromStart;
    m_bRunHasPacket = false;
    m_nRunStart = kFromStart;
    m_runLast = KeyFrame{};
}

// Each packet extends the run's stretch at once, so that questions asked
// while a run goes on see what it has read so far.
void CKeyFrameMap::AddVideoPacket(const KeyFrame& packet, bool bKey) {
    if (!m_bInRun) return;
    // Decode times only grow within a stretch; where a writer's times go
    // back, the stretch ends and another begins.
    if (m_bRunHasPacket && packet.nDecodeTime < m_runLast.nDecodeTime) BeginRun(false);
    if (!m_bRunHasPacket) {
        m_nRunStart = m_bRunFromStart ? kFromStart : packet.nDecodeTime;
        m_bRunHasPacket = true;
    }
    m_runLast = packet;
    if (packet.nTime > packet.nDecodeTime) m_nMaxDelay = std::max(m_nMaxDelay, packet.nTime - packet.nDecodeTime);
    if (bKey) m_keys[packet.nTime] = packet;
    AddStretch(m_nRunStart, Stretch{packet.nDecodeTime, packet});
}

void CKeyFrameMap::EndRun(bool bReachedEnd) {
    if (!m_bInRun) return;
    m_bInRun = false;
    if (!bReachedEnd) return;
    // Nothing follows the last packet read; a run from the start that met
    // the end at once says that the file holds no video packet at all.
    if (m_bRunHasPacket) {
        AddStretch(m_nRunStart, Stretch{kToEnd, m_runLast});
    } else if (m_bRunFromStart) {
        AddStretch(kFromStart, Stretch{kToEnd, KeyFrame{}});
    }
}

void CKeyFrameMap::AddStretch(int64_t nStart, const Stretch& stretch) {
    int64_t nNewStart = nStart;
    Stretch merged = stretch;
    // Merge with every stretch that overlaps or touches [nStart, end].
    auto it = m_stretches.upper_bound(nNewStart);
    if (it != m_stretches.begin()) {
        auto before = std::prev(it);
        if (before->second.nEnd >= nNewStart) it = before;
    }
    while (it != m_stretches.end() && it->first <= merged.nEnd) {
        nNewStart = std::min(nNewStart, it->first);
        if (it->second.nEnd > merged.nEnd) merged = it->second;
        it = m_stretches.erase(it);
    }
    m_stretches[nNewStart] = merged;
}

const CKeyFrameMap::Stretch* CKeyFrameMap::StretchHolding(int64_t nDecodeTime, int64_t* pStart) const {
    auto it = m_stretches.upper_bound(nDecodeTime);
    if (it == m_stretches.begin()) return nullptr;
    --it;
    if (it->second.nEnd < nDecodeTime) return nullptr;
    if (pStart != nullptr) *pStart = it->first;
    return &it->second;
}

bool CKeyFrameMap::Covered(int64_t nFrom, int64_t nTo) const {
    const Stretch* pStretch = StretchHolding(nFrom, nullptr);
    return pStretch != nullptr && pStretch->nEnd >= nTo;
}

bool CKeyFrameMap::RunReachesBack(int64_t nDecodeTime) const {
    if (!m_bInRun || !m_bRunHasPacket) return true;
    int64_t nStart = 0;
    return StretchHolding(m_runLast.nDecodeTime, &nStart) != nullptr && nStart <= nDecodeTime;
}

bool CKeyFrameMap::CoveredFromStart(int64_t nDecodeTime) const {
    int64_t nStart = 0;
    return StretchHolding(nDecodeTime, &nStart) != nullptr && nStart == kFromStart;
}

bool CKeyFrameMap::StretchStart(int64_t nDecodeTime, int64_t* pStart) const {
    return StretchHolding(nDecodeTime, pStart) != nullptr;
}

// A key frame after nTime has a decode time after nTime - delay, and one
// before the candidate a decode time before the candidate's presentation
// time (it may come after the candidate in decode order); so once the decode
// times from there up to the candidate's presentation are covered, no
// unknown key frame can come before the candidate.
CKeyFrameMap::Answer CKeyFrameMap::FirstAfter(int64_t nTime, bool bInclusive, KeyFrame* pKey) const {
    const int64_t nFrom = nTime > kFromStart + m_nMaxDelay ? nTime - m_nMaxDelay : kFromStart;
    auto it = bInclusive ? m_keys.lower_bound(nTime) : m_keys.upper_bound(nTime);
    if (it == m_keys.end()) return Covered(nFrom, kToEnd) ? Answer::None : Answer::Unknown;
    const int64_t nTo = std::max({nFrom, it->second.nDecodeTime, it->second.nTime});
    if (!Covered(nFrom, nTo)) return Answer::Unknown;
    *pKey = it->second;
    return Answer::Found;
}

// A key frame before nTime has a decode time at or before nTime, and one
// after the candidate a decode time after the candidate's presentation time
// less the delay (it may come before the candidate in decode order); once
// the decode times from there up to nTime are covered, no unknown key frame
// lies between.
CKeyFrameMap::Answer CKeyFrameMap::LastBefore(int64_t nTime, KeyFrame* pKey) const {
    auto it = m_keys.lower_bound(nTime);
    if (it == m_keys.begin()) return CoveredFromStart(nTime) ? Answer::None : Answer::Unknown;
    --it;
    const int64_t nCandidate = it->second.nTime;
    const int64_t nAfterCandidate = nCandidate > kFromStart + m_nMaxDelay ? nCandidate - m_nMaxDelay : kFromStart;
    if (!Covered(std::min({it->second.nDecodeTime, nAfterCandidate, nTime}), nTime)) return Answer::Unknown;
    *pKey = it->second;
    return Answer::Found;
}

bool CKeyFrameMap::AnchorFor(int64_t nDecodeTime, KeyFrame* pAnchor) const {
    const Stretch* pStretch = StretchHolding(nDecodeTime, nullptr);
    if (pStretch != nullptr && pStretch->nEnd != kToEnd && pStretch->lastPacket.nPos >= 0) {
        *pAnchor = pStretch->lastPacket;
        return true;
    }
    const KeyFrame* pBest = nullptr;
    for (const auto& entry : m_keys) {
        if (entry.second.nDecodeTime > nDecodeTime) break;
        pBest = &entry.second;
    }
    if (pBest == nullptr) return false;
    *pAnchor = *pBest;
    return true;
}

void CKeyFrameMap::Forget(const KeyFrame& key) {
    auto it = m_keys.find(key.nTime);
    if (it != m_keys.end() && it->second.nPos == key.nPos) m_keys.erase(it);
}
