// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_UTIL_LOG_H
#define TCMD_UTIL_LOG_H

#include <cstddef>

// Prints one diagnostic line on standard error: the formatted text, cut
// after 510 characters, then ".\n". Message texts therefore carry no closing
// full stop of their own. A line feed or carriage return in the text shows
// as '?', so the line stays one; on a terminal every control character does,
// by the terminal rule of the locale (mask_for_terminal). The line goes out
// in one write_whole. Returns the count written, or -1.
int write_log(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Called by write_log before it writes, when set: a program that holds
// back output for standard output writes it out there, so that with both
// on one file a diagnostic never comes before the output that preceded it.
extern void (*before_log)();

// Writes len bytes to fd whole: a short count is followed by the rest, an
// interrupted call is made again, and a descriptor in non-blocking mode (as
// a parent may hand one over) is waited for with poll until it takes more.
// Returns 0, or the errno of the write that failed (EIO when one wrote
// nothing).
int write_whole(int fd, const char *buf, size_t len);

#endif
