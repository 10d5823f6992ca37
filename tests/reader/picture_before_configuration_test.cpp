// An FLV whose first video tag with a picture comes before the stream's
// configuration (a stray frame a recorder wrote at the start, or an empty
// configuration with the real one only at a later key frame). FFmpeg's own
// tools play such a file from the configuration on; the reader plays it
// too, and its information opening answers as its opening for play does, so
// that the searches and checks never offer a recording that does not open.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/flv_tags.h"
#include "common/info_open_check.h"
#include "common/temp_dir.h"
#include "reader/file_flv.h"
#include "reader_test_support.h"

namespace {

// An H.264 Annex B payload that holds a sequence parameter set.
bool HoldsSps(const FrameCopy& frame) {
    const std::vector<uint8_t>& d = frame.data;
    for (size_t i = 0; i + 3 < d.size(); ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && (d[i + 3] & 0x1F) == 7) return true;
    }
    return false;
}

size_t FirstIndex(const FlvTags& flv, const std::function<bool(const FlvTag&)>& pred, size_t nFrom = 0) {
    for (size_t i = nFrom; i < flv.tags.size(); ++i) {
        if (pred(flv.tags[i])) return i;
    }
    return flv.tags.size();
}

bool IsConfig(const FlvTag& tag) { return tag.AvcPacketType() == 0; }
bool IsPicture(const FlvTag& tag) { return tag.AvcPacketType() == 1; }
bool IsKeyPicture(const FlvTag& tag) { return IsPicture(tag) && tag.IsKeyFlagged(); }

struct Case {
    const char* name;
    std::function<void(FlvTags*)> rewrite;
    // The key frames from which on the Annex B carries the parameter sets.
    size_t nFirstDecodableKey;
};

const Case kCases[] = {
    {"an inter picture before the configuration",
     [](FlvTags* p) {
         const size_t nConfig = FirstIndex(*p, IsConfig);
         const size_t nInter = FirstIndex(*p, [](const FlvTag& t) { return IsPicture(t) && !t.IsKeyFlagged(); });
         FlvTag stray = p->tags[nInter];
         p->tags.insert(p->tags.begin() + static_cast<long>(nConfig), stray);
     },
     0},
    {"an empty configuration, the real one before the second key frame",
     [](FlvTags* p) {
         const size_t nConfig = FirstIndex(*p, IsConfig);
         FlvTag real = p->tags[nConfig];
         p->tags[nConfig].body.resize(5);
         const size_t nSecondKey = FirstIndex(*p, IsKeyPicture, FirstIndex(*p, IsKeyPicture) + 1);
         real.nTime = p->tags[nSecondKey].nTime;
         p->tags.insert(p->tags.begin() + static_cast<long>(nSecondKey), real);
     },
     1},
};

TEST(PictureBeforeConfiguration, PlaysFromTheConfigurationAndBothOpeningsAgree) {
    QuietFfmpeg();
    TempDir folder;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FlvTags flv;
        ASSERT_TRUE(ReadFlvTags(NamedH264Aac(), &flv));
        c.rewrite(&flv);
        const std::string path = folder / "02_1_0_0_2020010112300500.flv";
        ASSERT_TRUE(WriteFlvTags(path, flv));

        CFileFLV reader;
        ASSERT_EQ(0, reader.Open(path.c_str(), 1, 0, 0, 0));
        const std::vector<FrameCopy> frames = ReadToEnd(reader);
        std::vector<FrameCopy> keys;
        std::copy_if(frames.begin(), frames.end(), std::back_inserter(keys),
                     [](const FrameCopy& f) { return IsKey(f.info); });
        // 2 s with a key frame every 12 frames at 25 fps: 5 key frames.
        ASSERT_EQ(5u, keys.size());
        for (size_t i = c.nFirstDecodableKey; i < keys.size(); ++i) EXPECT_TRUE(HoldsSps(keys[i])) << i;
        EXPECT_EQ(0, reader.Close());
        ExpectInfoOpenAsPlayOpen(path, 1);
    }
}

}  // namespace
