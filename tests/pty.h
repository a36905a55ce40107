// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_TESTS_PTY_H
#define TCMD_TESTS_PTY_H

// A pseudo-terminal for driving tcmd's password prompt: a child run with
// run_options{stdin_fd = slave, new_session = true} gets the slave as its
// controlling terminal, and the test types and reads on the master.

#include <sys/types.h>
#include <termios.h>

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

// tcmd as a job of a small stand-in for an interactive shell that leads
// the terminal's session. It starts tcmd (args after "-a 127.0.0.1 -P
// port") in the foreground or in the background, and when the job stops
// it takes the terminal back, puts it in its own line-editing mode (no
// canonical input, no echo, CR not turned into NL, as bash's readline
// does) and waits for a command: fg puts back the canonical mode it
// started with (or the one shell_mode gave it), hands the terminal to the
// job and continues it; bg
// continues it where it is. In the background from the start, the shell's
// editing mode is on the terminal too.
struct job_shell {
    pty tty;
    pid_t shell = -1;
    pid_t job = -1;
    int commands = -1; // to the shell
    int reports = -1;  // from it
    int out = -1;      // the job's standard output and standard error
    termios canonical; // the shell's modes
    termios editing;
    std::vector<int> ignored; // set before the start: signals the job
                              // starts with ignored (SIGTTIN, SIGTSTP)
    std::vector<int> blocked; // and those it starts with blocked
};

struct job_report {
    enum { stopped, exited, killed } what;
    int value;     // the stop signal, the exit status, the ending signal
    termios found; // a stop: the terminal's mode as the job left it
};

bool start_job_shell(job_shell *j, int port, const std::vector<std::string> &args,
                     bool background);

// Sends 'f' (fg) or 'b' (bg) while the job is stopped.
bool job_command(job_shell *j, char command);

// While the job is stopped: the mode the next fg puts on the terminal, as
// if stty had changed the shell's own; j->canonical becomes it.
bool shell_mode(job_shell *j, const termios &mode);

// The shell's next report, within ms milliseconds; false when none came.
bool next_report(job_shell *j, job_report *r, int ms);

// Kills the job if it still runs; reaps the shell and closes everything.
void finish_job_shell(job_shell *j);

// The terminal's mode as the master sees it; false when it cannot be read.
bool terminal_mode(const pty &t, termios *mode);

// What a shell that takes the terminal next would read as typed, within ms
// milliseconds: it turns canonical input off, as a line editor does, which
// makes a line typed only in part readable too. The mode is put back.
std::string left_for_the_shell(const pty &t, int ms);

#endif
