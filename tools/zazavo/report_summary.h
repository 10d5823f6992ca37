// The figures at the head of zazavo report's page, worked out from a survey.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "zazavo/disk_survey.h"

struct ReportSummary {
    size_t dayCount = 0;
    size_t groupCount = 0;
    size_t fileCount = 0;
    size_t eventCount = 0;
    std::map<int, long long> recordedMsByChannel;
    std::vector<std::string> failingFiles;  // fail the check with opening
    std::vector<std::string> encryptedFiles;
    // The longest time with no group recording between the first recording
    // of the disk and its last, as calendar times; empty when there is none.
    long long largestGapMs = 0;
    std::string largestGapFrom, largestGapTo;
};

ReportSummary SummarizeSurvey(const DiskSurvey& survey);

// The calendar time of a day and a millisecond of it, as YYYY-MM-DD HH:MM:SS.
std::string FormatDayTime(const SurveyDay& day, long long millisecond);
