/*
 * Formats zazavo's output: JSON text, times and relative paths. JsonEscape keeps valid UTF-8 and
 * escapes everything else. JsonWriter streams indented JSON, keeping one flag per open container
 * in empty_ to place commas and line breaks, and afterKey_ to keep a value on its key's line.
 * Times travel as microseconds since 1970-01-01 and pass between calendar text and day counts
 * through the two conversions, with no time zone applied.
 */
#include "zazavo/output.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace {

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's
// civil_from_days), valid for every day a 64-bit microsecond time can name.
void CivilFromDays(int64_t days, int64_t* year, unsigned* month, unsigned* day) {
    // Shifts to days counted from a year that starts in March, so February and its leap day end
    // the year; 146097 is the days of 400 years. Day 0 gives era 4, dayOfEra 135080, yearOfEra
    // 369, dayOfYear 306 and shiftedMonth 10, hence day 1, month 1, year 1970.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    *day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    *month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    *year = static_cast<int64_t>(yearOfEra) + era * 400 + (*month <= 2 ? 1 : 0);
}

int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    // January and February count in the year before. Year 1970, month 3, day 1 gives era 4,
    // yearOfEra 370, dayOfYear 0 and dayOfEra 135139, hence 59 days.
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

// Length of the UTF-8 sequence at text[i], or 0 when it is not valid.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    // Leads 0x80 to 0xC1 (continuation bytes and overlong two-byte forms) and above 0xF4 get no
    // length; C3 A9 answers 2.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    // The bound is checked before any later byte is read, so a sequence cut off at the end answers
    // 0.
    if (length == 0 || i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    }
    const unsigned char second = static_cast<unsigned char>(text[i + 1]);
    if (lead == 0xE0 && second < 0xA0) return 0;  // overlong
    if (lead == 0xED && second > 0x9F) return 0;  // surrogate
    if (lead == 0xF0 && second < 0x90) return 0;  // overlong
    if (lead == 0xF4 && second > 0x8F) return 0;  // beyond U+10FFFF
    return length;
}

void AppendEscapedAscii(std::string* out, unsigned char c) {
    switch (c) {
        case '"':
            *out += "\\\"";
            return;
        case '\\':
            *out += "\\\\";
            return;
        case '\n':
            *out += "\\n";
            return;
        case '\r':
            *out += "\\r";
            return;
        case '\t':
            *out += "\\t";
            return;
        case '\b':
            *out += "\\b";
            return;
        case '\f':
            *out += "\\f";
            return;
        default:
            break;
    }
    if (c < 0x20 || c == 0x7F) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
        *out += escaped;
    } else {
        *out += static_cast<char>(c);
    }
}

}  // namespace

std::string JsonEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            AppendEscapedAscii(&out, c);
            ++i;
            continue;
        }
        const size_t length = Utf8SequenceLength(text, i);
        if (length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            ++i;
        }
    }
    return out;
}

void JsonWriter::NewLine() {
    out_ << '\n';
    for (size_t i = 0; i < empty_.size(); ++i) out_ << "  ";
}

// A value right after a key stays on its line. Otherwise each element but the first gets a comma,
// and every element a new line. BeginObject, Key a, Int 1, Key b, Int 2, EndObject writes {, then
// "a": 1, and "b": 2 on indented lines, then }.
void JsonWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!empty_.empty()) {
        if (!empty_.back()) out_ << ',';
        empty_.back() = false;
        NewLine();
    }
}

void JsonWriter::Open(char bracket) {
    BeforeValue();
    out_ << bracket;
    empty_.push_back(true);
}

void JsonWriter::Close(char bracket) {
    // Must follow a matching Begin; the bracket is not checked against the kind that was opened.
    // An empty container closes as {} on one line, and closing the outermost container ends the
    // line.
    const bool wasEmpty = empty_.back();
    empty_.pop_back();
    if (!wasEmpty) NewLine();
    out_ << bracket;
    if (empty_.empty()) out_ << '\n';
}

void JsonWriter::BeginObject() { Open('{'); }
void JsonWriter::EndObject() { Close('}'); }
void JsonWriter::BeginArray() { Open('['); }
void JsonWriter::EndArray() { Close(']'); }

void JsonWriter::Key(std::string_view key) {
    BeforeValue();
    out_ << '"' << JsonEscape(key) << "\": ";
    afterKey_ = true;
}

void JsonWriter::String(std::string_view value) {
    BeforeValue();
    out_ << '"' << JsonEscape(value) << '"';
}

void JsonWriter::Int(int64_t value) {
    BeforeValue();
    out_ << value;
}

void JsonWriter::Uint(uint64_t value) {
    BeforeValue();
    out_ << value;
}

void JsonWriter::Double(double value) {
    BeforeValue();
    // NaN and infinities have no JSON form, so they print as null.
    if (!std::isfinite(value)) {
        out_ << "null";
        return;
    }
    char text[32];
    // Ten significant digits: one third prints 0.3333333333, and 1e20 prints 1e+20.
    std::snprintf(text, sizeof text, "%.10g", value);
    out_ << text;
}

void JsonWriter::Bool(bool value) {
    BeforeValue();
    out_ << (value ? "true" : "false");
}

void JsonWriter::Null() {
    BeforeValue();
    out_ << "null";
}

std::string FormatSystemTime(const SYSTEMTIME& time) {
    if (time.wYear == 0) return "unknown";
    char text[48];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", time.wYear, time.wMonth, time.wDay, time.wHour,
                  time.wMinute, time.wSecond);
    return text;
}

// The time is cut, not rounded, to milliseconds: 90061500000 is day 1 after the epoch, second 3661
// and 500 ms, shown as 01:01:01.500.
std::string FormatFrameTime(uint64_t microseconds) {
    const uint64_t seconds = microseconds / 1000000;
    const unsigned milliseconds = static_cast<unsigned>(microseconds / 1000 % 1000);
    const unsigned secondOfDay = static_cast<unsigned>(seconds % 86400);
    int64_t year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(static_cast<int64_t>(seconds / 86400), &year, &month, &day);
    char text[64];
    std::snprintf(text, sizeof text, "%04" PRId64 "-%02u-%02u %02u:%02u:%02u.%03u", year, month, day,
                  secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60, milliseconds);
    return text;
}

bool ParseCalendarTime(std::string_view text, uint64_t* microseconds) {
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    char separator = 0;
    int consumed = 0;
    const std::string copy(text);
    // %c takes any one separator, which is checked below; %n records how far the scan got. Each
    // field takes at most its width of digits.
    if (std::sscanf(copy.c_str(), "%4u-%2u-%2u%c%2u:%2u:%2u%n", &year, &month, &day, &separator, &hour, &minute,
                    &second, &consumed) != 7) {
        return false;
    }
    std::string_view rest = text.substr(static_cast<size_t>(consumed));
    if (!rest.empty()) {
        // A fraction must be exactly a dot and three digits: .500 gives 500 ms, while .5 or .5000
        // is refused.
        if (rest.size() != 4 || rest[0] != '.') return false;
        for (char c : rest.substr(1)) {
            if (c < '0' || c > '9') return false;
            millisecond = millisecond * 10 + static_cast<unsigned>(c - '0');
        }
    }
    // Years before 1970 are refused, so the day count below is never negative and its cast to
    // unsigned holds.
    if ((separator != ' ' && separator != 'T') || year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 ||
        hour > 23 || minute > 59 || second > 59) {
        return false;
    }
    const int64_t days = DaysFromCivil(year, month, day);
    const uint64_t seconds = static_cast<uint64_t>(days) * 86400 + hour * 3600u + minute * 60u + second;
    *microseconds = seconds * 1000000 + millisecond * 1000u;
    return true;
}

std::string RelativePath(const std::string& path, const std::string& prefix) {
    // A plain character prefix test, taken only when the path is longer: /disk/a/b with /disk/
    // gives a/b, and a path equal to the prefix comes back whole.
    if (!prefix.empty() && path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0) {
        return path.substr(prefix.size());
    }
    return path;
}

// The key is always written; an unknown time gives JSON null rather than FormatSystemTime's
// "unknown".
void WriteSystemTime(JsonWriter& json, std::string_view key, const SYSTEMTIME& time) {
    json.Key(key);
    if (time.wYear == 0) {
        json.Null();
    } else {
        json.String(FormatSystemTime(time));
    }
}
