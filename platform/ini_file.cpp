#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string_view>
#include <utility>

#include "platform/platform.h"

namespace platform {
namespace {

// Settings files are a few lines long; anything past this is not read, so a
// huge or endless file cannot exhaust memory.
constexpr size_t kMaxIniBytes = 1 << 20;

// The file's first kMaxIniBytes bytes; nullopt when it is not a readable
// regular file (a FIFO or device is never waited on).
std::optional<std::string> ReadHead(const char* path) {
    const int fd = open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> contents;
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        contents.emplace();
        char buffer[8192];
        while (contents->size() < kMaxIniBytes) {
            const size_t wanted = std::min(sizeof buffer, kMaxIniBytes - contents->size());
            const ssize_t got = read(fd, buffer, wanted);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            contents->append(buffer, static_cast<size_t>(got));
        }
    }
    close(fd);
    return contents;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

// The section name of a "[name]" line (up to its last ']'), or nullopt when
// the line is not a section header.
std::optional<std::string_view> SectionName(std::string_view line) {
    if (line.empty() || line.front() != '[') return std::nullopt;
    const size_t close = line.rfind(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

// Windows drops one pair of matching quotes around a profile value.
std::string_view Unquote(std::string_view value) {
    const bool quoted =
        value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    return quoted ? value.substr(1, value.size() - 2) : value;
}

// strtol rules in base 10; a value beyond the range of int is clamped to it.
int ParseValue(std::string_view value, int defaultValue) {
    const std::string text(value);  // strtol needs a terminator; an inner NUL ends the number
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str()) return defaultValue;
    if (number > INT_MAX) return INT_MAX;
    if (number < INT_MIN) return INT_MIN;
    return static_cast<int>(number);
}

void AppendUtf8(uint32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// UTF-16 little-endian text (after its byte order mark) as UTF-8; a lone
// surrogate becomes U+FFFD and an odd last byte is dropped.
std::string Utf16LeToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() / 2);
    auto unit = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) |
               static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    };
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint32_t code = unit(i);
        if (code >= 0xD800 && code < 0xDC00 && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
        }
        AppendUtf8(code, out);
    }
    return out;
}

// The file's text as the lines are read: a UTF-8 byte order mark dropped, and
// a file that starts with the UTF-16 little-endian one (Notepad's "Unicode")
// decoded, as Windows reads both.
std::string DecodeText(std::string contents) {
    const std::string_view kUtf8Bom = "\xEF\xBB\xBF";
    const std::string_view kUtf16LeBom = "\xFF\xFE";
    const std::string_view head(contents);
    if (head.substr(0, kUtf8Bom.size()) == kUtf8Bom) return contents.substr(kUtf8Bom.size());
    if (head.substr(0, kUtf16LeBom.size()) == kUtf16LeBom) return Utf16LeToUtf8(head.substr(kUtf16LeBom.size()));
    return contents;
}

// Looks the key up in the first section of that name only, as Windows does;
// a later section of the same name is never consulted. A line ends at '\n',
// at '\r' (files saved with CR-only line ends) or at both.
int FindValue(std::string_view contents, std::string_view section, std::string_view key, int defaultValue) {
    bool inSection = false;
    while (!contents.empty()) {
        const size_t newline = contents.find_first_of("\r\n");
        const std::string_view line = Trim(contents.substr(0, newline));
        contents.remove_prefix(newline == std::string_view::npos ? contents.size() : newline + 1);
        if (line.empty() || line.front() == ';') continue;
        if (const auto name = SectionName(line)) {
            if (inSection) return defaultValue;
            inSection = SameName(*name, section);
            continue;
        }
        const size_t equals = line.find('=');
        if (!inSection || equals == std::string_view::npos) continue;
        if (SameName(Trim(line.substr(0, equals)), key))
            return ParseValue(Unquote(Trim(line.substr(equals + 1))), defaultValue);
    }
    return defaultValue;
}

}  // namespace

int ReadIniInt(const char* path, const char* section, const char* key, int defaultValue) {
    if (path == nullptr || section == nullptr || key == nullptr) return defaultValue;
    try {
        std::optional<std::string> contents = ReadHead(path);
        if (!contents) return defaultValue;
        return FindValue(DecodeText(std::move(*contents)), section, key, defaultValue);
    } catch (const std::bad_alloc&) {
        return defaultValue;
    }
}

}  // namespace platform
