#include "enhanced_flv_writer.h"

#include <cstring>

namespace {

constexpr uint8_t kTagVideo = 9;
constexpr uint8_t kExHeader = 0x80;
constexpr uint8_t kSequenceStart = 0;
constexpr uint8_t kCodedFrames = 1;
constexpr uint8_t kSequenceEnd = 2;
constexpr uint8_t kCodedFramesX = 3;
constexpr uint8_t kMetadata = 4;
constexpr size_t kCodec12Header = 5;  // frame type and codec, packet type, offset

std::vector<uint8_t> ExBody(uint8_t frameType, uint8_t packetType, const std::vector<uint8_t>& rest) {
    std::vector<uint8_t> body{static_cast<uint8_t>(kExHeader | frameType << 4 | packetType), 'h', 'v', 'c', '1'};
    body.insert(body.end(), rest.begin(), rest.end());
    return body;
}

// An AMF string "colorInfo" and an object with one number, as OBS writes.
std::vector<uint8_t> ColourInfo() {
    std::vector<uint8_t> amf{2, 0, 9};
    for (char c : std::string("colorInfo")) amf.push_back(static_cast<uint8_t>(c));
    amf.insert(amf.end(), {3, 0, 15});
    for (char c : std::string("colorPrimaries")) amf.push_back(static_cast<uint8_t>(c));
    amf.insert(amf.end(), {0, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 9});
    return amf;
}

}  // namespace

HevcFlvSource ToEnhancedHevc(const HevcFlvSource& source, const EnhancedFlvForm& form) {
    HevcFlvSource out = source;
    out.tags.clear();
    for (const FlvTag& tag : source.tags) {
        if (tag.nType != kTagVideo || tag.body.size() < kCodec12Header) {
            out.tags.push_back(tag);
            continue;
        }
        const uint8_t frameType = tag.body[0] >> 4;
        const uint8_t packetType = tag.body[1];
        const std::vector<uint8_t> offset(tag.body.begin() + 2, tag.body.begin() + kCodec12Header);
        const std::vector<uint8_t> payload(tag.body.begin() + kCodec12Header, tag.body.end());
        FlvTag ex{kTagVideo, tag.nTime, {}};
        if (packetType == kSequenceStart) {
            ex.body = ExBody(frameType, kSequenceStart, payload);
            out.tags.push_back(ex);
            if (form.bMetadata) out.tags.push_back(FlvTag{kTagVideo, tag.nTime, ExBody(1, kMetadata, ColourInfo())});
            continue;
        }
        if (packetType == kSequenceEnd) {
            out.tags.push_back(
                FlvTag{kTagVideo, form.bEndAtTimeZero ? 0 : tag.nTime, ExBody(frameType, kSequenceEnd, {})});
            continue;
        }
        const bool noOffset = offset[0] == 0 && offset[1] == 0 && offset[2] == 0;
        if (form.bCodedFramesX && noOffset) {
            ex.body = ExBody(frameType, kCodedFramesX, payload);
        } else {
            std::vector<uint8_t> rest = offset;
            rest.insert(rest.end(), payload.begin(), payload.end());
            ex.body = ExBody(frameType, kCodedFrames, rest);
        }
        out.tags.push_back(ex);
    }
    return out;
}

void ReplaceVideoFourCc(HevcFlvSource* pSource, const char fourCc[4]) {
    for (FlvTag& tag : pSource->tags) {
        if (tag.nType == kTagVideo && tag.body.size() >= 5 && (tag.body[0] & kExHeader) != 0) {
            std::memcpy(tag.body.data() + 1, fourCc, 4);
        }
    }
}
