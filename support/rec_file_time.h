// Recording times as seconds since 1970, the key by which the searches order
// and group recordings.
#pragma once

#include <cstdint>

#include "duruzuruz_ova.h"

// The recorder's wall-clock time counted as if it were UTC, so that the same
// names give the same keys whatever zone the player runs in. Fields out of
// range carry over into the next larger one (month 13 is January of the next
// year), as a calendar conversion normalises them.
int64_t WallClockSeconds(const SYSTEMTIME& time);

// Seconds since 1970 (UTC) of the file's last write; 0 when it cannot be read
// or lies at or before 1970.
int64_t LastWriteSeconds(const char* szPath);
