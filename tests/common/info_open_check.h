// The information-only opening against the opening for play: the same file
// must give the same answers through both.
#pragma once

#include <string>

// Opens path for play (CFileFLV::Open) and for its information only
// (CFileFLV::OpenForInfo, and OpenRecFileForInfo as the checks, the search's
// file information and the frame-rate probe call it) and expects the same
// result, the same file information and records, the same time domain and
// the same frame rate and codec of the video parameters. Failures are
// reported as test failures that name the file.
void ExpectInfoOpenAsPlayOpen(const std::string& path, int nChn = 3);
