/*
 * Opens the file for reads by position and passes each read on to it; a failed open gives no
 * source.
 */
#include "reader/input/file_source.h"

std::unique_ptr<CFileSource> CFileSource::Open(const char* szPath) {
    std::unique_ptr<CFileSource> source(new CFileSource());
    if (!source->m_file.Open(szPath)) return nullptr;
    return source;
}

int64_t CFileSource::ReadAt(int64_t nPosition, void* pBytes, size_t nBytes) {
    return m_file.ReadAt(nPosition, pBytes, nBytes);
}
