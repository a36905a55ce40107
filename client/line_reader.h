// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_LINE_READER_H
#define TCMD_CLIENT_LINE_READER_H

#include <cstddef>

// The password's line, read from any descriptor: the terminal under the
// prompt, or a file or a pipe on standard input. Pure reading; the
// terminal's modes and signals are the prompt's.

// Reads one line from fd into buf (size at least 1) and terminates it: at
// most size - 1 characters are kept, the rest of a longer line is read and
// dropped, and the line end is not stored; end of input ends the line.
// Returns the length kept, or -1 with errno set when a read fails.
long read_line(int fd, char *buf, size_t size);

// As read_line, but a line end of CR LF is removed whole, as files and
// pipes written on some systems end their lines.
long read_text_line(int fd, char *buf, size_t size);

#endif
