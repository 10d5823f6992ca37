// The pictures of a day on zazavo report's page: a strip of the day's
// groups in start order, one picture per channel, each larger on hover or
// keyboard focus (CSS only, no script).
#pragma once

#include <ostream>
#include <string>

#include "zazavo/disk_survey.h"

// The style of the strips, for the page's style sheet.
extern const char* const kStripStyle;

// Writes the strip of one day; href leads from the page to the pictures'
// folder and ends in '/'.
void WriteDayStrip(std::ostream& out, const SurveyDay& day, const std::string& href);
