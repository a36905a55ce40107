// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_UTIL_LOG_H
#define TCMD_UTIL_LOG_H

// Prints one diagnostic line on standard error: the formatted text, cut
// after 510 characters, then ".\n". Message texts therefore carry no closing
// full stop of their own. A line feed or carriage return in the text shows
// as '?', so the line stays one; on a terminal every control character does,
// by the terminal rule of the locale (mask_for_terminal). Returns what
// fprintf returned.
int write_log(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
