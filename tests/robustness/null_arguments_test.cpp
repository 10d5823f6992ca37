// Null strings, records and callbacks at the search, check and opening
// exports: each answers its failure (or its fixed result), writes nothing and
// leaves no reader behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/temp_dir.h"
#include "duruzuruz_ova.h"
#include "reader/rec_file_cache.h"

namespace {

// Each counter adds one to the int behind pUser and answers the new count, so any callback run
// shows up as calls_ above zero.
int CountDay(RecDayInfo*, void* pUser) { return ++*static_cast<int*>(pUser); }
int CountGroup(RecGroupInfo*, void* pUser) { return ++*static_cast<int*>(pUser); }
int CountEvent(RecEventInfo*, void* pUser) { return ++*static_cast<int*>(pUser); }

// A small disk where every search finds something when asked properly.
class NullArguments : public ::testing::Test {
protected:
    // Each search gets something to find with proper arguments: a day folder, a recording-named
    // file whose bytes are no recording, and one alarm event folder holding a file.
    NullArguments() {
        dir_.MakeFolder("2023-05-17");
        recording_ = dir_.WriteFile("02_1_80_0_2023051712000000.flv", "not a recording");
        dir_.WriteFile("PerAlarm/0_230517120000_1_2/02_1_80_0_2023051712000000.flv", "x");
    }
    // After every test the reader cache must be empty, so no export left a reader open, even on
    // failing input.
    void TearDown() override { EXPECT_EQ(0u, CRecFileCache::Instance().Size()); }

    TempDir dir_;
    std::string recording_;
    int calls_ = 0;
};

// A null path or null callback gives 0 from SearchDay and SearchFile but 1 from SearchEvent and
// SearchMatchFile; no callback runs in any case.
TEST_F(NullArguments, Searches) {
    const char* root = dir_.path().c_str();
    EXPECT_EQ(0, ZAZAVO_SearchDay(nullptr, &calls_, CountDay));
    EXPECT_EQ(0, ZAZAVO_SearchDay(root, &calls_, nullptr));
    EXPECT_EQ(0, ZAZAVO_SearchFile(nullptr, &calls_, CountGroup));
    EXPECT_EQ(0, ZAZAVO_SearchFile(root, &calls_, nullptr));
    EXPECT_EQ(1, ZAZAVO_SearchEvent(nullptr, &calls_, CountEvent));
    EXPECT_EQ(1, ZAZAVO_SearchEvent((dir_.path() + "PerAlarm/").c_str(), &calls_, nullptr));
    EXPECT_EQ(1, ZAZAVO_SearchMatchFile(nullptr, &calls_, CountGroup));
    EXPECT_EQ(1, ZAZAVO_SearchMatchFile(recording_.c_str(), &calls_, nullptr));
    EXPECT_EQ(0, calls_);
}

TEST_F(NullArguments, NullUserValueIsHandedOnUntouched) {
    void* seen = &seen;
    // Captureless lambdas convert to the plain callback pointers, and each asserts that the null
    // user value arrives as null.
    ZAZAVO_SearchDay(dir_.path().c_str(), nullptr, [](RecDayInfo*, void* pUser) {
        EXPECT_EQ(nullptr, pUser);
        return 0;
    });
    ZAZAVO_SearchFile(dir_.path().c_str(), nullptr, [](RecGroupInfo*, void* pUser) {
        EXPECT_EQ(nullptr, pUser);
        return 0;
    });
    EXPECT_EQ(static_cast<void*>(&seen), seen);
}

TEST_F(NullArguments, Checks) {
    EXPECT_EQ(1, ZAZAVO_CheckFileName(nullptr));
    EXPECT_EQ(1, ZAZAVO_CheckFile(nullptr, 0, 0, 1, nullptr, nullptr));
    EXPECT_EQ(1, ZAZAVO_CheckFolder(nullptr, 0, 0, 1, nullptr, nullptr));
    // Null records are simply not filled; the file is no recording.
    EXPECT_EQ(1, ZAZAVO_CheckFile(recording_.c_str(), 0, 0, 1, nullptr, nullptr));
    EXPECT_EQ(1, ZAZAVO_CheckFolder(dir_.path().c_str(), 0, 0, 1, nullptr, nullptr));
    EXPECT_EQ(1, ZAZAVO_CheckFile("", 0, 0, 1, nullptr, nullptr));
    EXPECT_EQ(1, ZAZAVO_CheckFolder("", 0, 0, 1, nullptr, nullptr));
}

TEST_F(NullArguments, Opening) {
    // The handle points at itself, so any write by a failed open shows as a changed value.
    ZAZAVO_HANDLE handle = &handle;
    EXPECT_EQ(1, ZAZAVO_FEOpenFile(nullptr, 0, 0, 0, 0, &handle));
    EXPECT_EQ(static_cast<void*>(&handle), handle);
    // A null out-pointer fails with 1 even for an existing file.
    EXPECT_EQ(1, ZAZAVO_FEOpenFile(recording_.c_str(), 0, 0, 0, 0, nullptr));
    // An empty path may fail with any nonzero answer, but the handle stays untouched.
    EXPECT_NE(0, ZAZAVO_FEOpenFile("", 0, 0, 0, 0, &handle));
    EXPECT_EQ(static_cast<void*>(&handle), handle);
}

TEST_F(NullArguments, EmptyStrings) {
    // Only the Day and File answers are checked here; Event and MatchFile must just run no
    // callback.
    EXPECT_EQ(0, ZAZAVO_SearchDay("", &calls_, CountDay));
    EXPECT_EQ(0, ZAZAVO_SearchFile("", &calls_, CountGroup));
    ZAZAVO_SearchEvent("", &calls_, CountEvent);
    ZAZAVO_SearchMatchFile("", &calls_, CountGroup);
    EXPECT_EQ(1, ZAZAVO_CheckFileName(""));
    EXPECT_EQ(0, calls_);
}

}  // namespace
