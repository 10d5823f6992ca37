// FLV tags restamped as writers with other clocks stamp them: an audio clock
// of its own, a clock reset or stepped back, a first tag stamped late. The
// ffmpeg tool cannot be told to write these, so a clean file is edited.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// One audio or video tag with a body, as its first bytes show it.
struct FlvTagView {
    int nType = 0;             // 8 audio, 9 video
    bool bKeyPicture = false;  // a video key frame that is a picture (not a sequence header)
    uint32_t nTime = 0;        // milliseconds, as the file has them
};

// Gives every audio and video tag with a body the time retime answers for it
// (modulo 2^32 ms); false when the file is no FLV or could not be written.
bool RestampFlvTags(const std::string& path, const std::function<uint32_t(const FlvTagView&)>& retime);

// Sets the flags byte of the FLV header (0x04 audio, 0x01 video).
bool SetFlvHeaderFlags(const std::string& path, uint8_t nFlags);

// A copy of from, beside it under fileName, with edit applied; made under a
// temporary name and renamed, so that parallel test processes never see half
// a file. "" when copying or editing failed.
std::string EditedCopy(const std::string& from, const std::string& fileName,
                       const std::function<bool(const std::string&)>& edit);
