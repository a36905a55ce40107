// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_WORK_TIME_H
#define TCMD_CLIENT_WORK_TIME_H

#include <cstddef>
#include <ctime>

// Seconds by which local time (TZ, daylight saving included) is ahead of UTC
// at the moment now; negative west of Greenwich.
long utc_offset(time_t now);

// The node's on-line hours in local time from its comma-separated nodelist
// flags: the first "CM" or T<start><end> flag decides. Returns a static text
// that the next call clears and overwrites, or null (also for null flags).
const char *work_time_text(const char *flags);

// work_time_text for the first len bytes of flags (no terminator needed
// there) with the UTC offset given in seconds; flags may be null when len is 0.
const char *work_time_text_at(const char *flags, size_t len, long offset);

#endif
