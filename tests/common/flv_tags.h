// An FLV file taken apart into its header and tags and put together again,
// for tests that write recordings as other writers lay them out: a writer's
// tags moved, dropped, doubled, stamped anew or changed in their bodies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FlvTag {
    uint8_t nType = 0;   // 8 audio, 9 video, 18 script data
    uint32_t nTime = 0;  // milliseconds (24 bits plus the extension byte)
    std::vector<uint8_t> body;
    uint32_t nStreamId = 0;  // 0 in every writer's files

    bool IsVideo() const { return nType == 9; }
    bool IsAudio() const { return nType == 8; }
    // An AVC video tag's packet type: 0 sequence header, 1 picture, 2 end.
    int AvcPacketType() const { return IsVideo() && body.size() > 1 ? body[1] : -1; }
    // A video tag flagged key (frame type 1).
    bool IsKeyFlagged() const { return IsVideo() && !body.empty() && (body[0] >> 4) == 1; }
};

struct FlvTags {
    std::string header;  // the FLV header and the first PreviousTagSize
    std::vector<FlvTag> tags;
};

// Splits the bytes of an FLV file; false when a tag is cut or the header is
// no FLV's.
bool SplitFlvTags(const std::string& bytes, FlvTags* pFlv);
// The bytes of the file again, each tag followed by its PreviousTagSize.
std::string JoinFlvTags(const FlvTags& flv);
// Reads and writes whole files; false on failure.
bool ReadFlvTags(const std::string& path, FlvTags* pFlv);
bool WriteFlvTags(const std::string& path, const FlvTags& flv);
