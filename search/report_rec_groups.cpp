// Placeholder until group reporting lands.
#include "search/rec_search.h"

int CRecSearch::ReportRecGroups(const std::vector<RecFileInfo>&, void*, SearchFileCallback, const char*) { return 1; }
int CRecSearch::ReadGroupFileInfo(RecGroupInfo&) { return 1; }
void CRecSearch::FindGroupPictures(RecGroupInfo&) {}
