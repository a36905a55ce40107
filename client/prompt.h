// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_PROMPT_H
#define TCMD_CLIENT_PROMPT_H

#include <cstddef>

// The longest answer kept: the rest of a longer line is read and dropped.
constexpr size_t secret_max = 1023;

// Reads the password into buf. When standard input is a terminal: shows
// prompt on the controlling terminal (on standard error when there is
// none) and reads one line (read_line) with echo off, then writes the line
// end that the user's Enter did not show. The terminal's modes are
// restored before it returns, and also when a signal ends the program at
// the prompt: any whose default action ends a process, but for those
// ignored on entry, which stay ignored. Then buf is wiped before the
// signal takes its course. When standard input is not a terminal, one
// line is read from it (read_text_line) with no prompt. Returns the
// length, or -1 with errno set when the input cannot be read.
long read_secret(const char *prompt, char *buf, size_t size);

#endif
