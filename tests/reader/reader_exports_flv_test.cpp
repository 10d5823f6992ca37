// The reader exports over real recordings, and the table's tear-down when
// the shared library is unloaded.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "duruzuruz_ova.h"
#include "reader/rec_file_cache.h"
#include "reader_test_support.h"

// The leak checker's switches, present only in the sanitizer build.
extern "C" void __lsan_disable() __attribute__((weak));
// Both switches are declared weak, so in a build without the leak checker their addresses are null
// and the test below calls them only after checking, instead of failing to link.
extern "C" void __lsan_enable() __attribute__((weak));

namespace {

// Two opens of one path on one channel must give the same handle and add exactly one table entry.
// The first close leaves that entry in place and the second handle still reads; only the second
// close removes it.
TEST(ReaderExportsFlv, OpenTwiceSharesOneHandleUntilTheLastClose) {
    const std::string path = NamedH264Aac();
    ASSERT_FALSE(path.empty());
    // Counts are taken relative to this starting size, so readers left in the table by earlier
    // tests do not change the expectations.
    const size_t before = CRecFileCache::Instance().Size();
    ZAZAVO_HANDLE first = nullptr;
    ZAZAVO_HANDLE second = nullptr;
    ASSERT_EQ(0, ZAZAVO_FEOpenFile(path.c_str(), 7, 0, 0, 0, &first));
    ASSERT_EQ(0, ZAZAVO_FEOpenFile(path.c_str(), 7, 0, 0, 0, &second));
    EXPECT_EQ(first, second);
    EXPECT_EQ(before + 1, CRecFileCache::Instance().Size());

    OpenFileInfo info{};
    ASSERT_EQ(0, ZAZAVO_FEGetFileInfo(first, &info));
    EXPECT_EQ(kNamedStartUs, uint64_t{info.nStartTime});
    // The open passed channel 7, yet the information answers 1.
    EXPECT_EQ(1, info.nChn);
    FrameInfo frame{};
    ASSERT_EQ(0, ZAZAVO_FEReadFrame(first, &frame, nullptr));
    EXPECT_EQ(kNamedStartUs, uint64_t{frame.nTimeStamp});

    EXPECT_EQ(0, ZAZAVO_FECloseFile(first));
    EXPECT_EQ(before + 1, CRecFileCache::Instance().Size());
    FrameInfo next{};
    EXPECT_EQ(0, ZAZAVO_FEReadFrame(second, &next, nullptr));
    EXPECT_EQ(0, ZAZAVO_FECloseFile(second));
    EXPECT_EQ(before, CRecFileCache::Instance().Size());
}

// A missing path and an audio-only FLV must both fail with 1 without writing the handle (the
// 0x5151 sentinel survives) and without leaving a table entry. Closing a null handle answers 1.
TEST(ReaderExportsFlv, FailedOpenLeavesTheHandleUntouched) {
    ZAZAVO_HANDLE handle = reinterpret_cast<ZAZAVO_HANDLE>(0x5151);
    const size_t before = CRecFileCache::Instance().Size();
    EXPECT_EQ(1, ZAZAVO_FEOpenFile("/nonexistent/02_1_0_0_2020010112300500.flv", 3, 0, 0, 0, &handle));
    EXPECT_EQ(reinterpret_cast<ZAZAVO_HANDLE>(0x5151), handle);
    EXPECT_EQ(1, ZAZAVO_FEOpenFile(AudioOnlyFlv().c_str(), 3, 0, 0, 0, &handle));
    EXPECT_EQ(reinterpret_cast<ZAZAVO_HANDLE>(0x5151), handle);
    EXPECT_EQ(before, CRecFileCache::Instance().Size());
    EXPECT_EQ(1, ZAZAVO_FECloseFile(nullptr));
}

TEST(ReaderExportsFlv, RecordsAnFlvReaderNeverFills) {
    ZAZAVO_HANDLE handle = nullptr;
    ASSERT_EQ(0, ZAZAVO_FEOpenFile(NamedH264Aac().c_str(), 0, 0, 0, 0, &handle));
    TerminalInfo terminal;
    // The 0xEE fill tells apart a record the export cleared from one it never touched: the
    // terminal record must come back all zero despite the failure answer, while the IO name keeps
    // its first byte.
    std::memset(&terminal, 0xEE, sizeof terminal);
    EXPECT_EQ(1, ZAZAVO_FEGetTerminalInfo(handle, &terminal));
    const TerminalInfo zeroTerminal{};
    EXPECT_EQ(0, std::memcmp(&terminal, &zeroTerminal, sizeof terminal));
    IONameInfo ioName;
    std::memset(&ioName, 0xEE, sizeof ioName);
    EXPECT_EQ(1, ZAZAVO_FEGetIOName(handle, &ioName));
    EXPECT_EQ(0xEE, ioName.data[0]);
    EncryptInfo encrypt;
    std::memset(&encrypt, 0xEE, sizeof encrypt);
    EXPECT_EQ(0, ZAZAVO_FEGetEncryptInfo(handle, &encrypt));
    const EncryptInfo zeroEncrypt{};
    EXPECT_EQ(0, std::memcmp(&encrypt, &zeroEncrypt, sizeof encrypt));
    WAVEFORMATEX wave{};
    uint32_t extra1 = 0, extra2 = 0, extra3 = 0;
    EXPECT_EQ(0, ZAZAVO_FEGetWaveFormat(handle, &wave, &extra1, &extra2, &extra3));
    EXPECT_EQ(8000u, wave.nSamplesPerSec);
    EXPECT_EQ(1280u, extra1);
    EXPECT_EQ(22u, extra2);
    EXPECT_EQ(1u, extra3);
    EXPECT_EQ(0, ZAZAVO_HasGPS(handle));
    EXPECT_EQ(0, ZAZAVO_HasWaterMark(handle));
    EXPECT_EQ(0, ZAZAVO_FECloseFile(handle));
}

// Unloading the library closes the readers the host left open: their files
// are closed. (The log writer is never destroyed, by design, so the leak
// checker is off while the library is loaded; the table's own tear-down test
// covers leaks of readers.)
TEST(ReaderExportsFlv, UnloadClosesEveryReaderLeftOpen) {
    const std::string path = NamedH264Aac();
    const std::string other = PlainH264Aac();
    ASSERT_FALSE(path.empty());
    ASSERT_FALSE(other.empty());
    // Measured before the library is loaded, so the loaded copy's own descriptors count toward
    // withReaders and not toward the baseline.
    const size_t before = OpenDescriptors();
    if (__lsan_disable != nullptr) __lsan_disable();
    void* library = dlopen(DZO_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << dlerror();
    using OpenFile = int (*)(const char*, int, uint64_t, int, int, ZAZAVO_HANDLE*);
    // The opens go through the address dlsym finds in the loaded library, so they land in the
    // readers that this library's unload has to close.
    auto open = reinterpret_cast<OpenFile>(dlsym(library, "ZAZAVO_FEOpenFile"));
    ASSERT_NE(nullptr, open);
    ZAZAVO_HANDLE a = nullptr;
    ZAZAVO_HANDLE b = nullptr;
    ZAZAVO_HANDLE c = nullptr;
    ASSERT_EQ(0, open(path.c_str(), 0, 0, 0, 0, &a));
    ASSERT_EQ(0, open(path.c_str(), 0, 0, 0, 0, &b));
    // a and b share one reader and c needs another, so at least two more descriptors are expected
    // at the next check.
    ASSERT_EQ(0, open(other.c_str(), 0, 0, 0, 0, &c));
    EXPECT_EQ(a, b);
    const size_t withReaders = OpenDescriptors();
    EXPECT_GE(withReaders, before + 2);
    ASSERT_EQ(0, dlclose(library));
    // The leak checker is switched back on before the checks, so leaks later in the process are
    // still reported.
    if (__lsan_enable != nullptr) __lsan_enable();
    // Exactly the two reader descriptors must be gone, for example 12 with readers and 10 after
    // unloading.
    EXPECT_EQ(withReaders - 2, OpenDescriptors());
}

}  // namespace
