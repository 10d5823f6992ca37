// The key-frame map answers only what the stretches read settle, also where
// key frames are shown in another order than they are decoded.
#include "reader/key_frame_map.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Answer = CKeyFrameMap::Answer;

struct Packet {
    int64_t nDecodeTime;
    int64_t nTime;
    bool bKey;
};

// One run over packets[nFrom, nTo), from the start when nFrom is 0, to the
// end of the file when nTo is its size.
void ReadRun(CKeyFrameMap* pMap, const std::vector<Packet>& packets, size_t nFrom, size_t nTo) {
    pMap->BeginRun(nFrom == 0);
    for (size_t i = nFrom; i < nTo; ++i) {
        const Packet& packet = packets[i];
        pMap->AddVideoPacket({packet.nTime, packet.nDecodeTime, static_cast<int64_t>(i), packet.nDecodeTime},
                             packet.bKey);
    }
    pMap->EndRun(nTo == packets.size());
}

// A key frame decoded after another but shown before it: the map that has
// read only the first does not take it for the first key frame after a time.
TEST(KeyFrameMap, FirstAfterWaitsForKeyFramesDecodedLaterButShownEarlier) {
    const std::vector<Packet> packets = {{75, 82, true},  {79, 83, true}, {87, 89, false},
                                         {93, 100, true}, {97, 98, true}, {105, 106, false}};
    CKeyFrameMap map;
    ReadRun(&map, packets, 0, 4);
    CKeyFrameMap::KeyFrame key;
    EXPECT_EQ(Answer::Unknown, map.FirstAfter(90, false, &key));
    EXPECT_EQ(Answer::Found, map.FirstAfter(80, false, &key));
    EXPECT_EQ(82, key.nTime);
    ReadRun(&map, packets, 3, 6);
    ASSERT_EQ(Answer::Found, map.FirstAfter(90, false, &key));
    EXPECT_EQ(98, key.nTime);
}

// A key frame decoded before another but shown after it: the map that has
// read only the second does not take it for the last key frame before a time.
TEST(KeyFrameMap, LastBeforeWaitsForKeyFramesDecodedEarlierButShownLater) {
    const std::vector<Packet> packets = {{100, 100, true}, {110, 110, false}, {122, 127, true},
                                         {125, 125, true}, {129, 131, false}, {141, 148, false}};
    CKeyFrameMap map;
    ReadRun(&map, packets, 0, 2);
    ReadRun(&map, packets, 3, 6);  // the delay of 7 is learned here
    CKeyFrameMap::KeyFrame key;
    EXPECT_EQ(Answer::Unknown, map.LastBefore(150, &key));
    ReadRun(&map, packets, 0, 6);
    ASSERT_EQ(Answer::Found, map.LastBefore(150, &key));
    EXPECT_EQ(127, key.nTime);
}

}  // namespace
