// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_PROMPT_MODE_H
#define TCMD_CLIENT_PROMPT_MODE_H

#include <termios.h>

// The terminal mode the password is typed in, made from the mode found, so
// that Enter ends it, the interrupt and end-of-file keys work and nothing
// shows, whatever a program before left on the terminal (raw mode, say):
// canonical input and signal keys on; echo, NL echo, NL to CR, CR dropped,
// the eighth bit stripped (and upper case folded, where the system has it)
// off; CR read as NL. The control characters stay as found but where the
// system keeps the end-of-file and end-of-line characters in the slots of
// the non-canonical minimum and time: a mode found non-canonical holds no
// characters there, and they get the usual ones. The output and control
// flags stay as found.
termios prompt_mode(const termios &found);

// The line end that shows as one on a terminal in mode: "\n" where output
// turns NL into CR NL, else "\r\n".
const char *prompt_line_end(const termios &mode);

#endif
