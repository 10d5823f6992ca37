// The decoder configurations (AVC or HEVC configuration records) of a
// recording's video, each by the file position from which it is in effect.
// A recorder that changes the picture size mid-file writes a new sequence
// header before the first key frame of the new size; every picture after it
// needs its parameter sets, every picture before it those of the header
// before. The reader notes each header as its packets are read, and asks
// which configuration a packet needs by that packet's position, so that a
// seek back into an earlier part gets that part's parameter sets again. It
// also keeps the stretches of the file whose tags are known (read packet
// after packet, or walked): no header lies in them but those noted. A
// stretch is settled when the configuration at its start is known too (it
// starts at the start of the file, or the tags before it were walked); one
// that a seek started is not, until someone needs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CVideoConfigHistory {
public:
    struct Config {
        std::vector<uint8_t> record;
        int nLengthSize = 0;  // bytes of the NAL unit lengths in the packets
    };
    using ConfigPtr = std::shared_ptr<const Config>;

    // Notes (and stretches read) beyond which a file's further configurations are not kept (a
    // damaged file that alternates them at every frame), and the largest
    // record kept (real ones take a few hundred bytes).
    static constexpr size_t kMaxConfigs = 65536;
    static constexpr size_t kMaxRecordSize = 65536;

    // Forgets every note; the stream's first configuration (empty: none) is
    // in effect from the start of the file.
    void Reset(const uint8_t* pRecord, size_t nSize, int nLengthSize);
    // A configuration in effect from the packet at nPosition on. A record
    // that is in effect there already changes nothing. False when it is not
    // kept (no position, too large, too many).
    bool Note(int64_t nPosition, const uint8_t* pRecord, size_t nSize, int nLengthSize);
    // The configuration that the packet at nPosition needs: the last one
    // noted at or before it; nullptr when none is known (no position, or a
    // stream without a configuration).
    ConfigPtr At(int64_t nPosition) const;
    // The record in effect at nPosition is these bytes.
    bool Holds(int64_t nPosition, const uint8_t* pRecord, size_t nSize) const;
    size_t Count() const { return m_configs.size(); }

    // Every tag from nFrom to nTo is known (the demuxer read them in turn,
    // or their headers were walked), so every header among them was noted;
    // bSettled: the configuration at nFrom is known. A stretch that it joins
    // from before keeps its own start and whether that is settled.
    void NoteKnown(int64_t nFrom, int64_t nTo, bool bSettled);
    // nPosition lies in a stretch whose tags are known.
    bool IsKnown(int64_t nPosition) const;
    // The start of the stretch that holds nPosition when it is not settled.
    bool FindUnsettledStart(int64_t nPosition, int64_t* pStart) const;

private:
    std::map<int64_t, ConfigPtr> m_configs;
    struct Stretch {
        int64_t nEnd = 0;  // its last position
        bool bSettled = false;
    };
    // Stretches known, by their first position.
    std::map<int64_t, Stretch> m_known;
};
