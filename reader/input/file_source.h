// A recording's bytes read from a regular file by position.
#pragma once

#include <memory>

#include "reader/input/input_source.h"

class CFileSource : public CInputSource {
public:
    // The source of a regular file that can be read; nullptr otherwise.
    static std::unique_ptr<CFileSource> Open(const char* szPath);

    int64_t ReadAt(int64_t nPosition, void* pBytes, size_t nBytes) override;
    int64_t Size() const override { return m_file.SizeAtOpen(); }
    std::optional<platform::FileIdentity> Identity() const override { return m_file.IdentityAtOpen(); }

private:
    CFileSource() = default;

    platform::ReadOnlyFile m_file;
};
