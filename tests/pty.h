// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_TESTS_PTY_H
#define TCMD_TESTS_PTY_H

// A pseudo-terminal for driving tcmd's password prompt: a child run with
// run_options{stdin_fd = slave, new_session = true} gets the slave as its
// controlling terminal, and the test types and reads on the master.

#include <string>
#include <vector>

#include "tests/harness.h"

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

// The terminal turns each line end into CR LF; back to LF for comparing.
std::string lines_of(const std::string &seen);

// Runs tcmd with args against a peer logged in by login_then(answer),
// standard output (on_out) or standard error on a terminal and the other
// captured; what the terminal showed, by lines_of, goes to *shown.
run_result run_on_terminal(const std::vector<peer_step> &answer,
                           const std::vector<std::string> &args, bool on_out,
                           std::string *shown);

#endif
