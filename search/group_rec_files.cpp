// Placeholder until grouping lands.
#include "search/rec_search.h"

bool CRecSearch::GroupRecFiles(const std::vector<RecFileInfo>&, std::vector<RecGroupInfo>&) { return false; }
void CRecSearch::FilterGroupFiles(const RecGroupInfo& group, RecGroupInfo& out) { out = group; }
bool CRecSearch::SelectGroupByFile(std::vector<RecGroupInfo>&, const char*) { return false; }
bool MergeNearGroups(std::map<int64_t, std::vector<RecFileInfo>>&) { return false; }
