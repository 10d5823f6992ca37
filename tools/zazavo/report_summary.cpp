/*
 * Counts a survey's days, groups, files and events, totals the recorded milliseconds per channel,
 * lists the files that fail to open or are encrypted, and finds the longest gap between
 * recordings. For the gap, each group becomes an absolute span on the recorder's clock through
 * DaysFromCivil. The spans are sorted by start, and the ends of the widest gap are turned back
 * into calendar text by FormatDayTime, which inverts DaysFromCivil.
 */
#include "zazavo/report_summary.h"

#include <algorithm>
#include <cstdio>

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
long long DaysFromCivil(int year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01: year becomes 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and
    // 4 × 146097 + 135080 − 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

struct Span {
    long long from, to;  // milliseconds since 1970 on the recorder's clock
    size_t day;          // index of the day it starts on
};

// The spans that groups record, across the whole disk, in start order.
std::vector<Span> RecordedSpans(const DiskSurvey& survey) {
    std::vector<Span> spans;
    for (size_t d = 0; d < survey.days.size(); ++d) {
        const SurveyDay& day = survey.days[d];
        const long long midnight = DaysFromCivil(day.year, day.month, day.day) * 86400000LL;
        for (const SurveyGroup& group : day.groups) {
            const long long from = midnight + group.startSecond * 1000LL;
            spans.push_back({from, from + group.durationMs, d});
        }
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    return spans;
}

void FindLargestGap(const DiskSurvey& survey, ReportSummary* summary) {
    const std::vector<Span> spans = RecordedSpans(survey);
    for (size_t i = 1, reach = 0; i < spans.size(); ++i) {
        // reach keeps the span that ends latest among those before i, so a short span inside a
        // long one does not shorten the reach: for [0,100], [10,50], [120,…] the gap is 120 − 100
        // = 20, not 120 − 50.
        if (spans[i - 1].to > spans[reach].to) reach = i - 1;
        const long long gap = spans[i].from - spans[reach].to;
        // Overlapping spans give a gap of zero or less and are skipped. With fewer than two spans,
        // or only overlaps, largestGapMs stays 0 and both strings stay empty. The strict
        // comparison keeps the earliest of equal gaps.
        if (gap <= summary->largestGapMs) continue;
        summary->largestGapMs = gap;
        const SurveyDay& fromDay = survey.days[spans[reach].day];
        const SurveyDay& toDay = survey.days[spans[i].day];
        const auto midnight = [](const SurveyDay& day) {
            return DaysFromCivil(day.year, day.month, day.day) * 86400000LL;
        };
        // spans[reach].to is counted from the midnight of the day that span starts on, so it can
        // exceed a day; FormatDayTime carries the excess into the date.
        summary->largestGapFrom = FormatDayTime(fromDay, spans[reach].to - midnight(fromDay));
        summary->largestGapTo = FormatDayTime(toDay, spans[i].from - midnight(toDay));
    }
}

}  // namespace

std::string FormatDayTime(const SurveyDay& day, long long millisecond) {
    // A group that runs past midnight ends on a later day.
    const long long days = DaysFromCivil(day.year, day.month, day.day) + millisecond / 86400000LL;
    const long long second = (millisecond % 86400000LL) / 1000;
    // Civil date from days since 1970 (the inverse of DaysFromCivil).
    const long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long dayOfEra = z - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const long long dayOfMonth = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const long long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    char text[128];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", year, month, dayOfMonth,
                  second / 3600, second / 60 % 60, second % 60);
    return text;
}

ReportSummary SummarizeSurvey(const DiskSurvey& survey) {
    ReportSummary summary;
    summary.dayCount = survey.days.size();
    for (const SurveyDay& day : survey.days) {
        summary.groupCount += day.groups.size();
        summary.eventCount += day.events.size();
        for (const SurveyGroup& group : day.groups) {
            for (const SurveyFile& file : group.files) {
                ++summary.fileCount;
                // operator[] starts a new channel's total at 0.
                summary.recordedMsByChannel[file.channel] += file.durationMs;
                // Listed only when survey.filesOpened is set, so a survey that did not open its
                // files lists no failing ones.
                if (survey.filesOpened && !file.opens) summary.failingFiles.push_back(file.path);
                if (file.encrypted) summary.encryptedFiles.push_back(file.path);
            }
        }
    }
    FindLargestGap(survey, &summary);
    return summary;
}
