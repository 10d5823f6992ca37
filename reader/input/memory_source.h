// A recording's bytes held in memory: for tests and fuzzers that feed the
// demuxer without a file.
#pragma once

#include <cstdint>
#include <vector>

#include "reader/input/input_source.h"

class CMemorySource : public CInputSource {
public:
    explicit CMemorySource(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    int64_t ReadAt(int64_t nPosition, void* pBytes, size_t nBytes) override;
    int64_t Size() const override { return static_cast<int64_t>(m_bytes.size()); }
    std::optional<platform::FileIdentity> Identity() const override { return std::nullopt; }

private:
    std::vector<uint8_t> m_bytes;
};
