// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_UTIL_LOG_H
#define TCMD_UTIL_LOG_H

#include <cstddef>

// Prints one diagnostic line on standard error: the formatted text, cut
// after log_text_max bytes, then ".\n". Message texts therefore carry no
// closing full stop of their own. Every control character in the text
// (0x00-0x1F, DEL) shows as '?' (mask_controls), so the line stays one and
// drives nothing; on a terminal the bytes from 0x80 up follow the terminal
// rule of the locale too (mask_for_terminal). The line goes out in one
// write_whole. Returns the count written, or -1.
int write_log(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The text of the last line write_log wrote (or tried to), without its
// ".\n", each control character shown as '?' as a file shows it, whatever
// standard error is: for a program that also tells the line elsewhere. An
// empty text before the first line.
const char *last_log_text();

// How many bytes of text a diagnostic holds before its ".\n": a message
// that names something long cuts the name to fit (text_cut), not the reason.
constexpr size_t log_text_max = 510;

// Called by write_log before it writes, when set: a program that holds
// back output for standard output writes it out there, so that with both
// on one file a diagnostic never comes before the output that preceded it.
// The hook may end the process (as a program whose output can no longer be
// written may): the line is then never written.
extern void (*before_log)();

#endif
