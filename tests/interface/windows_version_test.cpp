// The DLL's version resource, read as Explorer's properties and installers
// read it: through GetFileVersionInfo of version.dll.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// Empty when the file has no version resource: a size of 0 or a failed read clears the buffer.
std::vector<char> VersionInfoOf(const char* path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    std::vector<char> data(size);
    if (size == 0 || !GetFileVersionInfoA(path, 0, size, data.data())) data.clear();
    return data;
}

// Looks the name up in the US English, Unicode string block (0409, 04B0); a missing or empty value
// gives an empty string.
std::string StringValue(std::vector<char>& data, const std::string& name) {
    void* value = nullptr;
    UINT length = 0;
    const std::string key = "\\StringFileInfo\\040904B0\\" + name;
    if (!VerQueryValueA(data.data(), key.c_str(), &value, &length) || length == 0) return std::string();
    return static_cast<const char*>(value);
}

// DZO_DLL, DZO_VERSION and its parts come from the build; the strings and the fixed numbers must
// tell the same version.
TEST(VersionResource, CarriesTheProjectVersionAndADescription) {
    std::vector<char> data = VersionInfoOf(DZO_DLL);
    ASSERT_FALSE(data.empty()) << "no version resource in " << DZO_DLL;
    EXPECT_EQ(DZO_VERSION, StringValue(data, "FileVersion"));
    EXPECT_EQ(DZO_VERSION, StringValue(data, "ProductVersion"));
    EXPECT_EQ("duruzuruz_ova", StringValue(data, "ProductName"));
    EXPECT_EQ("duruzuruz_ova.dll", StringValue(data, "OriginalFilename"));
    EXPECT_NE("", StringValue(data, "FileDescription"));

    void* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", &fixed, &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    EXPECT_EQ(static_cast<DWORD>(VS_FFI_SIGNATURE), info->dwSignature);
    // Major and minor fill the high word and patch the top half of the low word: 1.2.3 gives
    // 0x00010002 and 0x00030000.
    EXPECT_EQ(static_cast<DWORD>((DZO_VERSION_MAJOR << 16) | DZO_VERSION_MINOR), info->dwFileVersionMS);
    EXPECT_EQ(static_cast<DWORD>(DZO_VERSION_PATCH << 16), info->dwFileVersionLS);
    EXPECT_EQ(static_cast<DWORD>(VFT_DLL), info->dwFileType);
}

}  // namespace
