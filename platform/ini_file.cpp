#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <string_view>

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

// The digit's value, or 36 for a character that is no digit of any base.
unsigned DigitOf(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    const char lower = LowerAscii(c);
    if (lower >= 'a' && lower <= 'z') return static_cast<unsigned>(lower - 'a' + 10);
    return 36;
}

// The base a lower-case prefix names ("0x", "0o", "0b"); 10 without one.
unsigned BaseOf(std::string_view& text) {
    if (text.size() < 2 || text[0] != '0') return 10;
    const unsigned base = text[1] == 'x' ? 16 : text[1] == 'o' ? 8 : text[1] == 'b' ? 2 : 10;
    if (base != 10) text.remove_prefix(2);
    return base;
}

// A value read as Windows reads a profile integer: control characters and
// spaces skipped, one optional sign, an optional base prefix, then the digits
// of that base up to the first other character. A value without digits reads
// as 0 (only an empty one gives the default); the number is kept modulo 2^32,
// as Windows' unsigned answer, and handed back with its sign.
int ParseValue(std::string_view value, int defaultValue) {
    if (value.empty()) return defaultValue;
    while (!value.empty() && static_cast<unsigned char>(value.front()) <= ' ') value.remove_prefix(1);
    const bool bNegative = !value.empty() && value.front() == '-';
    if (!value.empty() && (value.front() == '-' || value.front() == '+')) value.remove_prefix(1);
    const unsigned base = BaseOf(value);
    uint32_t number = 0;
    for (const char c : value) {
        const unsigned digit = DigitOf(c);
        if (digit >= base) break;
        number = number * base + digit;
    }
    if (bNegative) number = 0u - number;
    return number > static_cast<uint32_t>(INT_MAX) ? static_cast<int>(static_cast<int64_t>(number) - (int64_t{1} << 32))
                                                   : static_cast<int>(number);
}

// Looks the key up in the first section of that name only, as Windows does;
// a later section of the same name is never consulted.
int FindValue(std::string_view contents, std::string_view section, std::string_view key, int defaultValue) {
    const std::string_view kBom = "\xEF\xBB\xBF";
    if (contents.substr(0, kBom.size()) == kBom) contents.remove_prefix(kBom.size());
    bool inSection = false;
    while (!contents.empty()) {
        const size_t newline = contents.find('\n');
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
        const std::optional<std::string> contents = ReadHead(path);
        if (!contents) return defaultValue;
        return FindValue(*contents, section, key, defaultValue);
    } catch (const std::bad_alloc&) {
        return defaultValue;
    }
}

}  // namespace platform
