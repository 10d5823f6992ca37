// Reader handles through the exports: a handle is a number never handed out
// twice, so an old or made-up handle finds no reader, whatever the allocator
// did with the memory of the readers closed before.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "duruzuruz_ova.h"
#include "interface/reader_handle.h"
#include "reader/file_flv.h"
#include "reader/rec_file_cache.h"
#include "reader_test_support.h"

// AddressSanitizer keeps its own allocator behind operator new, which a
// program that replaces it mixes with its own (a block of one freed by the
// other): there the test that places a reader at a freed one's address is
// left out, and the tests with the usual allocator still run.
#if defined(__SANITIZE_ADDRESS__)
#define DZO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DZO_ASAN 1
#endif
#endif

namespace {

// While armed, the block of the last reader destroyed is handed to the next
// reader made, as an allocator may well do: the new reader then lies at the
// old one's address.
std::atomic<bool> g_bReuseReaders{false};
std::atomic<void*> g_pFreedReader{nullptr};

}  // namespace

#ifndef DZO_ASAN
void* operator new(size_t nSize) {
    if (g_bReuseReaders && nSize == sizeof(CFileFLV)) {
        if (void* pBlock = g_pFreedReader.exchange(nullptr)) return pBlock;
    }
    if (void* pBlock = std::malloc(nSize == 0 ? 1 : nSize)) return pBlock;
    throw std::bad_alloc();
}

void operator delete(void* pBlock) noexcept { std::free(pBlock); }

void operator delete(void* pBlock, size_t nSize) noexcept {
    void* pNone = nullptr;
    if (g_bReuseReaders && nSize == sizeof(CFileFLV) && g_pFreedReader.compare_exchange_strong(pNone, pBlock)) return;
    std::free(pBlock);
}
#endif

namespace {

// The double close again, with the later reader placed where the closed one was.
TEST(ReaderHandles, ASecondCloseOfAnOldHandleLeavesAReaderAtTheSameAddressOpen) {
#ifdef DZO_ASAN
    GTEST_SKIP() << "the sanitizer's allocator stands behind operator new here";
#endif
    const std::string pathA = NamedH264Aac();
    const std::string pathB = PlainH264Aac();
    ZAZAVO_HANDLE a = nullptr;
    ZAZAVO_HANDLE b = nullptr;
    g_bReuseReaders = true;
    ASSERT_EQ(0, ZAZAVO_FEOpenFile(pathA.c_str(), 1, 0, 0, 0, &a));
    const CRecFile* pReaderA = CRecFileCache::Instance().FindReader(HandleNumber(a)).get();
    EXPECT_EQ(0, ZAZAVO_FECloseFile(a));
    ASSERT_EQ(0, ZAZAVO_FEOpenFile(pathB.c_str(), 1, 0, 0, 0, &b));
    g_bReuseReaders = false;
    const CRecFile* pReaderB = CRecFileCache::Instance().FindReader(HandleNumber(b)).get();
    EXPECT_EQ(pReaderA, pReaderB) << "the allocator was to place B where A was";
    EXPECT_NE(a, b);
    EXPECT_EQ(0, ZAZAVO_FECloseFile(a));
    FrameInfo frame{};
    EXPECT_EQ(0, ZAZAVO_FEReadFrame(b, &frame, nullptr));
    EXPECT_GT(frame.nDataLen, 0u);
    EXPECT_EQ(0, ZAZAVO_FECloseFile(b));
    std::free(g_pFreedReader.exchange(nullptr));
}

// A host's double close: open A, close A, open B, close A again. The
// allocator may well place B's reader where A's was; B's handle must still
// differ from A's, and the second close of A must leave B open and reading.
TEST(ReaderHandles, ASecondCloseOfAnOldHandleLeavesALaterRecordingOpen) {
    const std::string pathA = NamedH264Aac();
    const std::string pathB = PlainH264Aac();
    ASSERT_FALSE(pathA.empty());
    ASSERT_FALSE(pathB.empty());
    const size_t before = CRecFileCache::Instance().Size();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ZAZAVO_HANDLE a = nullptr;
        ZAZAVO_HANDLE b = nullptr;
        ASSERT_EQ(0, ZAZAVO_FEOpenFile(pathA.c_str(), 1, 0, 0, 0, &a));
        EXPECT_EQ(0, ZAZAVO_FECloseFile(a));
        ASSERT_EQ(0, ZAZAVO_FEOpenFile(pathB.c_str(), 1, 0, 0, 0, &b));
        EXPECT_NE(a, b);
        EXPECT_EQ(0, ZAZAVO_FECloseFile(a)) << "already closed: 0, nothing freed";
        EXPECT_EQ(before + 1, CRecFileCache::Instance().Size());
        FrameInfo frame{};
        EXPECT_EQ(0, ZAZAVO_FEReadFrame(b, &frame, nullptr));
        EXPECT_GT(frame.nDataLen, 0u);
        EXPECT_EQ(0, ZAZAVO_FECloseFile(b));
        EXPECT_EQ(before, CRecFileCache::Instance().Size());
    }
}

// Every reader export given a handle that no reader holds now (one closed by
// its last holder, one never handed out) answers its failure and writes
// nothing into the host's records.
TEST(ReaderHandles, AHandleNoReaderHoldsGetsTheFailureAnswer) {
    ZAZAVO_HANDLE closed = nullptr;
    ASSERT_EQ(0, ZAZAVO_FEOpenFile(NamedH264Aac().c_str(), 1, 0, 0, 0, &closed));
    ASSERT_EQ(0, ZAZAVO_FECloseFile(closed));
    int notAHandle = 0;
    struct ExportCase {
        const char* name;
        int64_t failure;
        int64_t (*call)(ZAZAVO_HANDLE, FrameInfo*);
    };
    const ExportCase cases[] = {
        {"FESeekBegin", 1, [](ZAZAVO_HANDLE h, FrameInfo*) -> int64_t { return ZAZAVO_FESeekBegin(h); }},
        {"FEReadFrame", 1, [](ZAZAVO_HANDLE h, FrameInfo* f) -> int64_t { return ZAZAVO_FEReadFrame(h, f, f); }},
        {"FESeekIFrame", 1, [](ZAZAVO_HANDLE h, FrameInfo*) -> int64_t { return ZAZAVO_FESeekIFrame(h, 0); }},
        {"FESeekIFrameAndGetPts", 0,
         [](ZAZAVO_HANDLE h, FrameInfo*) -> int64_t { return ZAZAVO_FESeekIFrameAndGetPts(h, 5); }},
        {"FEBackwardIFrame", 1,
         [](ZAZAVO_HANDLE h, FrameInfo* f) -> int64_t { return ZAZAVO_FEBackwardIFrame(h, f, f); }},
        {"FEForwardIFrame", 1,
         [](ZAZAVO_HANDLE h, FrameInfo* f) -> int64_t { return ZAZAVO_FEForwardIFrame(h, f, f); }},
        {"FEGetVideoParam", 1,
         [](ZAZAVO_HANDLE h, FrameInfo* f) -> int64_t {
             return ZAZAVO_FEGetVideoParam(h, reinterpret_cast<VideoParam*>(f));
         }},
        {"FEGetAudioParam", 1,
         [](ZAZAVO_HANDLE h, FrameInfo* f) -> int64_t {
             return ZAZAVO_FEGetAudioParam(h, reinterpret_cast<AudioParam*>(f));
         }},
        {"FEGetFileInfo", 1,
         [](ZAZAVO_HANDLE h, FrameInfo* f) -> int64_t {
             return ZAZAVO_FEGetFileInfo(h, reinterpret_cast<OpenFileInfo*>(f));
         }},
        {"FEGetEncryptInfo", 1,
         [](ZAZAVO_HANDLE h, FrameInfo* f) -> int64_t {
             return ZAZAVO_FEGetEncryptInfo(h, reinterpret_cast<EncryptInfo*>(f));
         }},
        {"HasGPS", 1, [](ZAZAVO_HANDLE h, FrameInfo*) -> int64_t { return ZAZAVO_HasGPS(h); }},
        {"HasWaterMark", 1, [](ZAZAVO_HANDLE h, FrameInfo*) -> int64_t { return ZAZAVO_HasWaterMark(h); }},
    };
    // A record big enough for every one of them, filled with a pattern that
    // must survive the call.
    struct alignas(8) Record {
        unsigned char bytes[256];
    };
    static_assert(sizeof(VideoParam) <= sizeof(Record) && sizeof(OpenFileInfo) <= sizeof(Record));
    for (ZAZAVO_HANDLE stale : {closed, static_cast<ZAZAVO_HANDLE>(&notAHandle)}) {
        for (const ExportCase& exportCase : cases) {
            Record record;
            std::memset(record.bytes, 0xEE, sizeof record.bytes);
            EXPECT_EQ(exportCase.failure, exportCase.call(stale, reinterpret_cast<FrameInfo*>(record.bytes)))
                << exportCase.name;
            EXPECT_EQ(0xEE, record.bytes[0]) << exportCase.name;
        }
        EXPECT_EQ(0, ZAZAVO_FECloseFile(stale));
    }
    EXPECT_EQ(0, notAHandle);
}

}  // namespace
