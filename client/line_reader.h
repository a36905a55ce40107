// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_LINE_READER_H
#define TCMD_CLIENT_LINE_READER_H

#include <cstddef>

// The password's line, read from any descriptor: the terminal under the
// prompt, or a file or a pipe on standard input. Pure reading; the
// terminal's modes and signals are the prompt's.

// How a line ended.
enum class line_end { open, line_feed, nul, full };

// A line being taken into a caller's buffer one character at a time.
struct line_read {
    char *buf;   // room for size - 1 characters and the terminator
    size_t size; // at least 1
    size_t len;  // characters kept so far
    line_end end;
};

// An empty line into buf, terminated.
line_read start_line(char *buf, size_t size);

// Takes c, the next character read, into r and keeps r's text terminated.
// A line feed or a NUL ends the line and is not kept; the line also ends
// once size - 1 characters are kept, so that the rest of a longer line is
// left unread. Returns whether the line has ended.
bool take_char(line_read *r, char c);

// Reads one line from fd into buf (size at least 1), by take_char, and
// terminates it; end of input ends it too. Reads no more than it keeps (and
// the line end): the rest of a longer line stays unread. A descriptor in
// non-blocking mode is waited for. Returns the length kept, or -1 with
// errno set when a read fails.
long read_line(int fd, char *buf, size_t size);

// As read_line, but a line end of CR LF is removed whole, as files and
// pipes written on some systems end their lines. When the CR is the last
// character there is room for, one more byte is read to tell.
long read_text_line(int fd, char *buf, size_t size);

#endif
