// Helpers shared by the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// The fuzzer's bytes as a NUL-terminated string in a heap block of exactly
// size + 1 bytes, so that AddressSanitizer catches a read past the terminator.
// An inner NUL simply ends the text early.
class FuzzText {
public:
    FuzzText(const uint8_t* data, size_t size) : text_(new char[size + 1]) {
        if (size > 0) std::memcpy(text_.get(), data, size);
        text_[size] = '\0';
    }
    const char* c_str() const { return text_.get(); }

private:
    std::unique_ptr<char[]> text_;
};

// Stops the fuzzer with a message when an invariant does not hold; the
// abort is reported as a crash with the input that caused it.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)
