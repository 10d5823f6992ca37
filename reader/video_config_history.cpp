/*
 * Keeps a video stream's configuration records keyed by the position where each takes effect,
 * along with the stretches of positions already read. At answers which record applies at a
 * position, and IsSure tells whether that answer is certain. Reset puts the stream's own record
 * before every position, and Note adds later records. NoteRead merges overlapping or touching
 * stretches into one entry per run. IsSure holds only when a single read stretch covers everything
 * from the applying record's position up to the asked one.
 */
#include "reader/video_config_history.h"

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
    m_read.clear();
    if (pRecord == nullptr || nSize == 0 || nSize > kMaxRecordSize) return;
    // Under kFromStart this record is found by At for every non-negative position until a later
    // Note overrides it.
    m_configs[kFromStart] = std::make_shared<const Config>(Config{{pRecord, pRecord + nSize}, nLengthSize});
}

bool CVideoConfigHistory::Note(int64_t nPosition, const uint8_t* pRecord, size_t nSize, int nLengthSize) {
    if (nPosition < 0 || pRecord == nullptr || nSize == 0 || nSize > kMaxRecordSize) return false;
    // A record identical to the one already in effect adds no key; for example, the same record
    // noted at 100 and again at 500 leaves only key 100.
    if (Holds(nPosition, pRecord, nSize)) return true;
    const bool bNew = m_configs.find(nPosition) == m_configs.end();
    // Replacing the record at a position already held is allowed even when kMaxConfigs is reached.
    if (bNew && m_configs.size() >= kMaxConfigs) return false;
    m_configs[nPosition] = std::make_shared<const Config>(Config{{pRecord, pRecord + nSize}, nLengthSize});
    return true;
}

CVideoConfigHistory::ConfigPtr CVideoConfigHistory::At(int64_t nPosition) const {
    if (nPosition < 0) return nullptr;
    // upper_bound finds the first key above the position, and the key before it is the record in
    // effect. With no Reset record, positions before the first noted key get nullptr.
    auto found = m_configs.upper_bound(nPosition);
    if (found == m_configs.begin()) return nullptr;
    return std::prev(found)->second;
}

bool CVideoConfigHistory::Holds(int64_t nPosition, const uint8_t* pRecord, size_t nSize) const {
    return SameRecord(At(nPosition), pRecord, nSize);
}

// Joins the stretch with those it overlaps or touches.
void CVideoConfigHistory::NoteRead(int64_t nFrom, int64_t nTo) {
    if (nFrom < 0 || nTo < nFrom) return;
    auto next = m_read.upper_bound(nFrom);
    // For example, with [100,200] held, NoteRead(150,300) takes over start 100 and erases the held
    // entry, and the loop below then absorbs stretches starting at or before 300.
    if (next != m_read.begin() && std::prev(next)->second >= nFrom) {
        auto held = std::prev(next);
        nFrom = held->first;
        nTo = std::max(nTo, held->second);
        m_read.erase(held);
    }
    next = m_read.lower_bound(nFrom);
    while (next != m_read.end() && next->first <= nTo) {
        nTo = std::max(nTo, next->second);
        next = m_read.erase(next);
    }
    if (m_read.size() >= kMaxConfigs) return;
    m_read[nFrom] = nTo;
}

bool CVideoConfigHistory::IsSure(int64_t nPosition) const {
    if (nPosition < 0) return false;
    auto config = m_configs.upper_bound(nPosition);
    if (config == m_configs.begin()) return false;
    // Reset's key is clamped to 0, so its record is certain only when a stretch read from position
    // 0 reaches the position.
    const int64_t nHeader = std::max<int64_t>(std::prev(config)->first, 0);
    auto stretch = m_read.upper_bound(nPosition);
    if (stretch == m_read.begin()) return false;
    --stretch;
    return stretch->first <= nHeader && stretch->second >= nPosition;
}
