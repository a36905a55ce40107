// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_TESTS_PTY_H
#define TCMD_TESTS_PTY_H

// A pseudo-terminal for driving tcmd's password prompt: a child run with
// run_options{stdin_fd = slave, new_session = true} gets the slave as its
// controlling terminal, and the test types and reads on the master.

#include <string>

struct pty {
    int master = -1;
    int slave = -1;
};

// Opens a pair in the terminal's default modes (echo, canonical input,
// signal characters on); neither end becomes the caller's controlling
// terminal. Returns false on failure.
bool open_pty(pty *t);
void close_pty(pty *t);

// Reads what the master shows, appending to *seen, until *seen holds text
// or ms milliseconds pass. Returns whether text appeared.
bool wait_for_text(const pty &t, const std::string &text, std::string *seen, int ms);

// Appends whatever the master shows within ms milliseconds to *seen.
void drain(const pty &t, std::string *seen, int ms);

// Whether the terminal echoes input; false when its modes cannot be read.
bool echo_on(const pty &t);

// Types bytes on the terminal's keyboard.
bool type_keys(const pty &t, const std::string &bytes);

#endif
