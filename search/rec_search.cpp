// Placeholder until the engine lands.
#include "search/rec_search.h"

CRecSearch::CRecSearch() : m_nReadFileInfo(0) {}
CRecSearch::~CRecSearch() = default;
int CRecSearch::SkipFileInfo(const char*) { return 0; }
int CRecSearch::IsValidFolderName(const char*) { return 0; }
int CRecSearch::ReservedOperation1() { return 0; }
int64_t CRecSearch::GetRecFileTimeT(const char*) { return 0; }
void CRecSearch::ReservedOperation2(const char*, uint32_t*, uint32_t) {}
