// Where a reader's bytes come from: reads by position and a size fixed at
// opening. The demuxer's input (reader/input/demuxer_input.h) reads through it, so
// a recording may come from a file (reader/input/file_source.h) or from memory
// (reader/input/memory_source.h) alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/platform.h"

class CInputSource {
public:
    CInputSource() = default;
    virtual ~CInputSource() = default;
    CInputSource(const CInputSource&) = delete;
    CInputSource& operator=(const CInputSource&) = delete;

    // Reads up to nBytes at nPosition: the count read, 0 at the end, -1 on an
    // error or a position before 0.
    virtual int64_t ReadAt(int64_t nPosition, void* pBytes, size_t nBytes) = 0;
    // Bytes the source held when it was opened; -1 when unknown.
    virtual int64_t Size() const = 0;
    // The file the bytes come from; nullopt for bytes that are no file.
    virtual std::optional<platform::FileIdentity> Identity() const = 0;
    // The whole of the bytes may be read from now on, whatever bound the
    // source set on its reads (a file whose clock must be followed packet by
    // packet to tell its duration).
    virtual void AllowWholeRead() {}
};
