// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_PROMPT_H
#define TCMD_CLIENT_PROMPT_H

#include <cstddef>

// The longest answer kept: the rest of a longer line is left unread.
constexpr size_t secret_max = 1023;

// Reads the password into buf. When standard input is a terminal: shows
// prompt on the controlling terminal (on standard error, reading standard
// input, when there is none) and reads one line (take_char) in the mode
// prompt_mode makes of the terminal's, then writes the line end that the
// user's Enter did not show. What was typed before the prompt showed is
// dropped. Under job control it changes the terminal only while its
// process group owns it: in the background it stops (SIGTTIN) until
// continued, or fails with EIO where a read would; each time it starts or
// resumes in the foreground it reads the mode afresh and sets the
// password's mode from that, and after a resume it shows the prompt again
// on a line of its own and reads the line anew. The mode read last is
// restored before it returns, before a stop it catches (SIGTSTP, SIGTTIN,
// SIGTTOU), and when a signal ends the program at the prompt: any whose
// default action ends a process, but for those ignored on entry, which
// stay ignored. Then, in the foreground, the keys typed and not yet read
// are dropped, and buf is wiped before the signal takes its course. The
// signal actions and mask are the caller's again when it returns. When
// standard input is not a terminal, one line is read from it
// (read_text_line) with no prompt. Returns the length, or -1 with errno
// set when the input cannot be read.
long read_secret(const char *prompt, char *buf, size_t size);

#endif
