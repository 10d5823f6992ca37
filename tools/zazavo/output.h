// What zazavo prints: either lines for a person or one JSON document.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "duruzuruz_ova.h"

// A JSON writer with two-space indentation. It writes as it is called; the
// caller keeps the nesting balanced. Strings are written as UTF-8; a byte
// that is not part of valid UTF-8 (paths are in the recorder's code page) is
// written as the Latin-1 character of the same value, so nothing is lost.
class JsonWriter {
public:
    explicit JsonWriter(std::ostream& out) : out_(out) {}

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // The name of the next member of the current object.
    void Key(std::string_view key);

    void String(std::string_view value);
    void Int(int64_t value);
    void Uint(uint64_t value);
    void Double(double value);  // NaN and infinities become null
    void Bool(bool value);
    void Null();

    // Takes the value by copy: record fields are packed and may sit where a
    // reference to them could not.
    template <typename Value>
    void Member(std::string_view key, Value value) {
        Key(key);
        Write(value);
    }

private:
    void Write(std::string_view value) { String(value); }
    void Write(const std::string& value) { String(value); }
    void Write(const char* value) { String(value); }
    void Write(bool value) { Bool(value); }
    void Write(double value) { Double(value); }
    void Write(int value) { Int(value); }
    void Write(long value) { Int(value); }
    void Write(long long value) { Int(value); }
    void Write(unsigned value) { Uint(value); }
    void Write(unsigned long value) { Uint(value); }
    void Write(unsigned long long value) { Uint(value); }

    void BeforeValue();
    void Open(char bracket);
    void Close(char bracket);
    void NewLine();

    std::ostream& out_;
    // One entry per open container: whether it has no element yet.
    std::vector<bool> empty_;
    bool afterKey_ = false;
};

// Escapes text as the body of a JSON string (without the quotes).
std::string JsonEscape(std::string_view text);

// A SYSTEMTIME as YYYY-MM-DD HH:MM:SS; "unknown" when its year is 0.
std::string FormatSystemTime(const SYSTEMTIME& time);
// A frame time (microseconds since 1970 on the recorder's clock) as the
// calendar time YYYY-MM-DD HH:MM:SS.mmm, read as UTC.
std::string FormatFrameTime(uint64_t microseconds);
// Parses "YYYY-MM-DD HH:MM:SS" with optional ".mmm" (or 'T' between date
// and time) as a time on the recorder's clock; false when it is not one.
bool ParseCalendarTime(std::string_view text, uint64_t* microseconds);

// The text of path after prefix when it starts with it, else path: lines for
// a person name files relative to the folder that was searched.
std::string RelativePath(const std::string& path, const std::string& prefix);

// Writes "SYSTEMTIME" members as a string, or null when the time is unknown.
void WriteSystemTime(JsonWriter& json, std::string_view key, const SYSTEMTIME& time);
