// The Windows DLL as a player loads it: LoadLibrary, GetProcAddress by the
// plain names, FreeLibrary. Unloading closes the readers the host left open
// and leaves no callback of the DLL in FFmpeg, which the host keeps loaded.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "duruzuruz_ova.h"
#include "reader_test_support.h"

namespace {

// True when nobody else holds the file open: an exclusive open succeeds only
// then.
bool OpenedByNobodyElse(const std::string& path) {
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

template <typename Function>
Function Find(HMODULE library, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

TEST(DllUnload, UnloadClosesEveryReaderLeftOpen) {
    const std::string path = NamedH264Aac();
    const std::string other = PlainH264Aac();
    ASSERT_FALSE(path.empty());
    ASSERT_FALSE(other.empty());
    ASSERT_TRUE(OpenedByNobodyElse(path));

    const HMODULE library = LoadLibraryExA(DZO_DLL, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(nullptr, library) << "error " << GetLastError();
    const auto open = Find<decltype(&ZAZAVO_FEOpenFile)>(library, "ZAZAVO_FEOpenFile");
    const auto read = Find<decltype(&ZAZAVO_FEReadFrame)>(library, "ZAZAVO_FEReadFrame");
    ASSERT_NE(nullptr, open);
    ASSERT_NE(nullptr, read);
    ZAZAVO_HANDLE a = nullptr;
    ZAZAVO_HANDLE b = nullptr;
    ZAZAVO_HANDLE c = nullptr;
    ASSERT_EQ(0, open(path.c_str(), 0, 0, 0, 0, &a));
    ASSERT_EQ(0, open(path.c_str(), 0, 0, 0, 0, &b));
    ASSERT_EQ(0, open(other.c_str(), 0, 0, 0, 0, &c));
    EXPECT_EQ(a, b);
    FrameInfo frame{};
    FrameInfo second{};
    EXPECT_EQ(0, read(a, &frame, &second));
    EXPECT_GT(frame.nDataLen, 0u);
    EXPECT_FALSE(OpenedByNobodyElse(path));
    EXPECT_FALSE(OpenedByNobodyElse(other));

    ASSERT_TRUE(FreeLibrary(library));
    EXPECT_TRUE(OpenedByNobodyElse(path));
    EXPECT_TRUE(OpenedByNobodyElse(other));
    // FFmpeg stays loaded in the host: its log no longer calls into the DLL.
    av_log(nullptr, AV_LOG_QUIET, "after the unload\n");
}

}  // namespace
