/*
 * Keeps configuration records in a map keyed by the position from which each applies, Reset's
 * record under the smallest key, and answers a position with the last key at or before it. A
 * second map holds the known stretches, merged as they are noted, each flagged settled or not.
 */
#include "reader/flv/video_config_history.h"

#include <algorithm>
#include <limits>

namespace {

// The key of the configuration in effect before any position.
constexpr int64_t kFromStart = std::numeric_limits<int64_t>::min();

bool SameRecord(const CVideoConfigHistory::ConfigPtr& config, const uint8_t* pRecord, size_t nSize) {
    return config != nullptr && config->record.size() == nSize &&
           std::equal(config->record.begin(), config->record.end(), pRecord);
}

}  // namespace

void CVideoConfigHistory::Reset(const uint8_t* pRecord, size_t nSize, int nLengthSize) {
    m_configs.clear();
    m_known.clear();
    if (pRecord == nullptr || nSize == 0 || nSize > kMaxRecordSize) return;
    // Keyed by the smallest int64_t, so every position from 0 finds it until a later note takes
    // over.
    m_configs[kFromStart] = std::make_shared<const Config>(Config{{pRecord, pRecord + nSize}, nLengthSize});
}

bool CVideoConfigHistory::Note(int64_t nPosition, const uint8_t* pRecord, size_t nSize, int nLengthSize) {
    if (nPosition < 0 || pRecord == nullptr || nSize == 0 || nSize > kMaxRecordSize) return false;
    // A record equal to the one already in effect adds no entry, so a header repeated before each
    // key frame leaves one note.
    if (Holds(nPosition, pRecord, nSize)) return true;
    const bool bNew = m_configs.find(nPosition) == m_configs.end();
    // Replacing the record at a position already noted is allowed even when full; only new
    // positions count against kMaxConfigs.
    if (bNew && m_configs.size() >= kMaxConfigs) return false;
    m_configs[nPosition] = std::make_shared<const Config>(Config{{pRecord, pRecord + nSize}, nLengthSize});
    return true;
}

CVideoConfigHistory::ConfigPtr CVideoConfigHistory::At(int64_t nPosition) const {
    if (nPosition < 0) return nullptr;
    // upper_bound gives the first key after nPosition, and the one before it is the last at or
    // before it. Without Reset's entry, a position before the first note gets nullptr.
    auto found = m_configs.upper_bound(nPosition);
    if (found == m_configs.begin()) return nullptr;
    return std::prev(found)->second;
}

bool CVideoConfigHistory::Holds(int64_t nPosition, const uint8_t* pRecord, size_t nSize) const {
    return SameRecord(At(nPosition), pRecord, nSize);
}

// Joins the stretch with those it overlaps or touches.
void CVideoConfigHistory::NoteKnown(int64_t nFrom, int64_t nTo, bool bSettled) {
    if (nFrom < 0 || nTo < nFrom) return;
    auto next = m_known.upper_bound(nFrom);
    // A stretch that starts before nFrom and reaches it takes over: held [0, 100] and a note of
    // [50, 200] become [0, 200] with the held stretch's settled flag.
    if (next != m_known.begin() && std::prev(next)->second.nEnd >= nFrom) {
        auto held = std::prev(next);
        nFrom = held->first;
        nTo = std::max(nTo, held->second.nEnd);
        bSettled = held->second.bSettled;
        m_known.erase(held);
    }
    next = m_known.lower_bound(nFrom);
    // Stretches that start inside the new range are swallowed, and their ends extend it.
    while (next != m_known.end() && next->first <= nTo) {
        nTo = std::max(nTo, next->second.nEnd);
        next = m_known.erase(next);
    }
    if (m_known.size() >= kMaxConfigs) return;
    m_known[nFrom] = Stretch{nTo, bSettled};
}

bool CVideoConfigHistory::IsKnown(int64_t nPosition) const {
    auto stretch = m_known.upper_bound(nPosition);
    return nPosition >= 0 && stretch != m_known.begin() && std::prev(stretch)->second.nEnd >= nPosition;
}

bool CVideoConfigHistory::FindUnsettledStart(int64_t nPosition, int64_t* pStart) const {
    if (!IsKnown(nPosition)) return false;
    const auto stretch = std::prev(m_known.upper_bound(nPosition));
    if (stretch->second.bSettled) return false;
    *pStart = stretch->first;
    return true;
}
