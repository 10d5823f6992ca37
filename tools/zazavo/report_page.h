// The page of zazavo report: one self-contained HTML document (inline CSS
// and SVG, no script, nothing from the network) with a summary of the disk
// and, per day, a 24-hour timeline with one row per channel.
#pragma once

#include <ostream>
#include <string>

#include "zazavo/disk_survey.h"

// Writes the page of the survey to out.
void WriteReportPage(std::ostream& out, const DiskSurvey& survey);

// Escapes text for HTML. Valid UTF-8 passes through; any other byte (paths
// are in the recorder's code page) becomes the Latin-1 character of its value.
std::string HtmlEscape(const std::string& text);

// Milliseconds as "2 h 05 min", "14 min 30 s", "12 s" or "850 ms".
std::string FormatSpan(long long milliseconds);
