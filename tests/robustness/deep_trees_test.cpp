// Folder trees that go deeper than a 260-character path: the searches walk
// down as far as whole paths reach, report what lies there, and stop.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "duruzuruz_ova.h"
#include "robustness/long_paths.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kLongest = 259;
constexpr int kLevels = 20;  // about 30 characters each: 600 and more in all

// Level k: a folder "00_<k>_qqq..." (sorted before the recordings) holding a
// recording whose alarm mask is k and whose minute is k.
std::string LevelFolderName(int k) {
    char name[32];
    std::snprintf(name, sizeof name, "00_%02d_", k);
    return name + std::string(24, 'q');
}

std::string LevelRecordingName(int k) {
    char name[64];
    std::snprintf(name, sizeof name, "02_1_%x_0_202305171%03d0000.flv", k, k);
    return name;
}

struct Tree {
    std::vector<std::string> recordings;  // level k's recording path
};

Tree MakeTree(const std::string& root) {
    Tree tree;
    std::string folder = root;
    for (int k = 0; k < kLevels; ++k) {
        folder += LevelFolderName(k) + "/";
        fs::create_directories(folder);
        const std::string recording = folder + LevelRecordingName(k);
        std::ofstream(recording) << PlayableSizedJunk();
        tree.recordings.push_back(recording);
    }
    return tree;
}

std::set<std::string> FittingRecordings(const Tree& tree) {
    std::set<std::string> fitting;
    for (const std::string& path : tree.recordings) {
        if (path.size() <= kLongest) fitting.insert(path);
    }
    return fitting;
}

TEST(DeepTrees, FileSearchReportsWhatWholePathsReach) {
    // Below an alarm folder every sub-folder is searched, level by level.
    TempDir dir;
    const std::string root = dir.MakeFolder("PerAlarm");
    const Tree tree = MakeTree(root);
    // A link back to the root is no folder to the searches, so it is no loop.
    fs::create_directory_symlink(root, root + LevelFolderName(0) + "/loop");
    const std::set<std::string> fitting = FittingRecordings(tree);
    ASSERT_GT(fitting.size(), 2u);
    ASSERT_LT(fitting.size(), tree.recordings.size());

    std::set<std::string> reported;
    ZAZAVO_SearchFile(root.c_str(), &reported, [](RecGroupInfo* pInfo, void* pUser) {
        auto* names = static_cast<std::set<std::string>*>(pUser);
        for (int i = 0; i < pInfo->nFileCount && i < ZAZAVO_MAX_GROUP_FILES; ++i) {
            if (EndsInside(pInfo->szFileName[i])) names->insert(pInfo->szFileName[i]);
        }
        return 0;
    });
    EXPECT_EQ(fitting, reported);
}

TEST(DeepTrees, EventSearchReportsWhatWholePathsReach) {
    TempDir dir;
    const std::string root = dir.MakeFolder("PerAlarm");
    const Tree tree = MakeTree(root);
    std::set<uint32_t> expectedMasks;
    for (size_t k = 0; k < tree.recordings.size(); ++k) {
        if (tree.recordings[k].size() <= kLongest) expectedMasks.insert(static_cast<uint32_t>(k));
    }

    std::vector<RecEventInfo> events;
    EXPECT_EQ(0, ZAZAVO_SearchEvent(root.c_str(), &events, [](RecEventInfo* pInfo, void* pUser) {
                  static_cast<std::vector<RecEventInfo>*>(pUser)->push_back(*pInfo);
                  return 0;
              }));
    std::set<uint32_t> masks;
    for (const RecEventInfo& event : events) {
        masks.insert(event.nAlarmMask);
        EXPECT_EQ(event.nAlarmMask, event.stTime.wMinute);  // each from its own whole name
    }
    EXPECT_EQ(expectedMasks, masks);
    EXPECT_EQ(expectedMasks.size(), events.size());
}

}  // namespace
