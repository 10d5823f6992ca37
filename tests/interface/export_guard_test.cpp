// Nothing but an answer crosses the C boundary: every allocation that an
// export makes through operator new is made to fail in turn (the first, the
// second, ... until a call makes no more), and each call must still return,
// with its usual answer or its failure answer, leak nothing (the sanitizer
// build checks) and leave the library able to answer the same call normally
// afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "common/recordings.h"
#include "common/temp_dir.h"
#include "duruzuruz_ova.h"
#include "reader/rec_file_cache.h"

namespace {

// The allocation of this thread that fails next (0: none), counted from the
// moment the sweep arms it.
thread_local long t_nFailAt = 0;
thread_local long t_nAllocations = 0;

void* Allocate(size_t nSize) {
    if (t_nFailAt > 0 && ++t_nAllocations == t_nFailAt) throw std::bad_alloc();
    void* pMemory = std::malloc(nSize == 0 ? 1 : nSize);
    if (pMemory == nullptr) throw std::bad_alloc();
    return pMemory;
}

void* AllocateNoThrow(size_t nSize) noexcept {
    try {
        return Allocate(nSize);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

// The program's own allocation functions, so that a failure can be injected.
void* operator new(size_t nSize) { return Allocate(nSize); }
void* operator new[](size_t nSize) { return Allocate(nSize); }
void* operator new(size_t nSize, const std::nothrow_t&) noexcept { return AllocateNoThrow(nSize); }
void* operator new[](size_t nSize, const std::nothrow_t&) noexcept { return AllocateNoThrow(nSize); }
void operator delete(void* pMemory) noexcept { std::free(pMemory); }
void operator delete[](void* pMemory) noexcept { std::free(pMemory); }
void operator delete(void* pMemory, size_t) noexcept { std::free(pMemory); }
void operator delete[](void* pMemory, size_t) noexcept { std::free(pMemory); }
void operator delete(void* pMemory, const std::nothrow_t&) noexcept { std::free(pMemory); }
void operator delete[](void* pMemory, const std::nothrow_t&) noexcept { std::free(pMemory); }

namespace {

constexpr long kMostAllocations = 20000;

struct GuardCase {
    const char* name;
    int nFailure;               // the export's failure answer
    std::function<int()> call;  // one call of the export, its answer
};

// Runs the call with its n-th allocation failing, for every n that the call
// reaches; answers how many calls had a failure injected.
long SweepAllocationFailures(const GuardCase& guardCase, int nUsual) {
    long nInjected = 0;
    for (long nFailAt = 1; nFailAt <= kMostAllocations; ++nFailAt) {
        t_nAllocations = 0;
        t_nFailAt = nFailAt;
        int nAnswer = -1;
        try {
            nAnswer = guardCase.call();
        } catch (...) {
            t_nFailAt = 0;
            ADD_FAILURE() << guardCase.name << ": an exception crossed the boundary at allocation " << nFailAt;
            return nInjected;
        }
        const bool bReached = t_nAllocations >= nFailAt;
        t_nFailAt = 0;
        if (!bReached) break;
        ++nInjected;
        if (nAnswer != nUsual && nAnswer != guardCase.nFailure) {
            ADD_FAILURE() << guardCase.name << ": answer " << nAnswer << " with allocation " << nFailAt << " failing";
        }
    }
    return nInjected;
}

class ExportGuard : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_pDisk = new TempDir();
        s_pDisk->MakeFolder("2023-05-17");
        s_recording = MakeRecording(*s_pDisk / "2023-05-17/02_1_0_0_2023051710000000.flv");
        s_pDisk->MakeFolder("PerAlarm/0_230517100000_1_2");
        MakeRecording(*s_pDisk / "PerAlarm/0_230517100000_1_2/02_1_80_0_2023051710000000.flv");
        ASSERT_FALSE(s_recording.empty());
    }
    static void TearDownTestSuite() {
        delete s_pDisk;
        s_pDisk = nullptr;
    }

    static TempDir* s_pDisk;
    static std::string s_recording;
};

TempDir* ExportGuard::s_pDisk = nullptr;
std::string ExportGuard::s_recording;

int CountDay(RecDayInfo*, void*) { return 0; }
int CountGroup(RecGroupInfo*, void*) { return 0; }
int CountEvent(RecEventInfo*, void*) { return 0; }

// Opens, reads, steps and closes: the reader family, the table of readers
// and the key-frame map all allocate on the way.
int PlayBriefly(const std::string& path) {
    ZAZAVO_HANDLE handle = nullptr;
    const int nOpen = ZAZAVO_FEOpenFile(path.c_str(), 1, 0, 0, 0, &handle);
    if (nOpen != 0) return nOpen;
    FrameInfo frame{};
    FrameInfo second{};
    int nAnswer = ZAZAVO_FEReadFrame(handle, &frame, &second);
    nAnswer |= ZAZAVO_FEForwardIFrame(handle, &frame, &second);
    nAnswer |= ZAZAVO_FEBackwardIFrame(handle, &frame, &second);
    nAnswer |= ZAZAVO_FESeekIFrame(handle, 1000);
    ZAZAVO_FECloseFile(handle);
    return nAnswer != 0 ? 1 : 0;
}

TEST_F(ExportGuard, EveryAllocationFailureBecomesAnAnswer) {
    const std::string root = s_pDisk->path();
    const std::string day = root + "2023-05-17/";
    const std::string events = root + "PerAlarm/";
    TerminalInfo terminal{};
    const std::vector<GuardCase> cases = {
        {"play", 1, [&] { return PlayBriefly(s_recording); }},
        {"SearchDay", 0, [&] { return ZAZAVO_SearchDay(root.c_str(), nullptr, CountDay); }},
        {"SearchFile", 0, [&] { return ZAZAVO_SearchFile(day.c_str(), nullptr, CountGroup); }},
        {"SearchEvent", 1, [&] { return ZAZAVO_SearchEvent(events.c_str(), nullptr, CountEvent); }},
        {"SearchMatchFile", 1, [&] { return ZAZAVO_SearchMatchFile(s_recording.c_str(), nullptr, CountGroup); }},
        {"CheckFile", 1, [&] { return ZAZAVO_CheckFile(s_recording.c_str(), 0, 0, 1, &terminal, nullptr); }},
        {"CheckFolder", 1, [&] { return ZAZAVO_CheckFolder(day.c_str(), 0, 0, 1, &terminal, nullptr); }},
    };
    for (const GuardCase& guardCase : cases) {
        const int nUsual = guardCase.call();
        const long nInjected = SweepAllocationFailures(guardCase, nUsual);
        std::printf("%s: %ld allocations failed in turn\n", guardCase.name, nInjected);
        EXPECT_EQ(nUsual, guardCase.call()) << guardCase.name << " after the failures";
        EXPECT_EQ(0u, CRecFileCache::Instance().Size()) << guardCase.name;
    }
}

// The seek that answers a time answers 0 for every failure, an exception
// inside it included; 1 is its answer for a null handle only.
TEST_F(ExportGuard, SeekAndGetTimeAnswersZeroWhenItFails) {
    ZAZAVO_HANDLE handle = nullptr;
    ASSERT_EQ(0, ZAZAVO_FEOpenFile(s_recording.c_str(), 1, 0, 0, 0, &handle));
    OpenFileInfo info{};
    ASSERT_EQ(0, ZAZAVO_FEGetFileInfo(handle, &info));
    const int64_t nTarget = static_cast<int64_t>(info.nStartTime) + 500000;
    t_nAllocations = 0;
    t_nFailAt = 1;
    const int64_t nAnswer = ZAZAVO_FESeekIFrameAndGetPts(handle, nTarget);
    const bool bReached = t_nAllocations >= 1;
    t_nFailAt = 0;
    EXPECT_TRUE(bReached) << "the seek allocated nothing: no failure was injected";
    EXPECT_EQ(0, nAnswer);
    EXPECT_EQ(1, ZAZAVO_FESeekIFrameAndGetPts(nullptr, nTarget));
    ZAZAVO_FECloseFile(handle);
}

}  // namespace
