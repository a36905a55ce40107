// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_TESTS_HARNESS_H
#define TCMD_TESTS_HARNESS_H

// Runs the built tcmd binary as a child process and collects what it did.

#include <sys/types.h>

#include <string>
#include <vector>

#include "peer/peer.h"
#include "tests/support.h"

struct run_result {
    std::string out;
    std::string err;
    int status = -1; // exit status, or -1 when it did not exit normally
    int signal = 0;  // the signal that ended it, when one did
    double seconds = 0;
};

// A standard descriptor the child starts without.
constexpr int closed_fd = -2;

struct run_options {
    std::string cwd;      // working directory of the child; empty: inherit
    int stdin_fd = -1;    // -1: /dev/null; closed_fd: none
    int stdout_fd = -1;   // -1: captured into out; closed_fd: none; else this
    int stderr_fd = -1;   // -1: captured into err; closed_fd: none; else this
    bool new_session = false; // detach from the controlling terminal; a
                              // terminal on stdin_fd becomes the new one
    int terminal_fd = -1;     // with new_session: the terminal that becomes
                              // the controlling one instead; closed_fd: none
    uid_t uid = 0;        // non-zero: run as this user, in group gid
    gid_t gid = 0;
    std::string program;  // the binary to run; empty: tcmd_path
    std::string argv0;    // argv[0] in place of the path run; empty: that path
    bool program_is_tcmd = false; // program is a copy of tcmd: run wrapped
};

// The path of the binary under test, as tests pass it for argv[0].
extern const char *const tcmd_path;

// A loopback port that refuses connections while *fd stays open: bound but
// not listening, so that no peer of a case running beside can be given it.
// Returns the port; 0, with *fd -1, when none could be had.
unsigned refusing_port(int *fd);

// The words that start the binary under test with args: TCMD_TEST_WRAPPER's
// (see below), tcmd_path, args. Made before a fork, for an execv of the
// first word in the child.
std::vector<std::string> tcmd_command(const std::vector<std::string> &args);

// The argument vector for an execv of words: pointers into words, which
// must outlive it, and the closing null.
std::vector<char *> exec_argv(const std::vector<std::string> &words);

// A started tcmd, for finish_tcmd.
struct child {
    pid_t pid = -1;
    int out_fd = -1;
    int err_fd = -1;
    double started = 0; // by harness_seconds: finish_tcmd counts from it
};
// A monotonic clock in seconds, for child::started.
double harness_seconds();
// Starts tcmd with args (argv[0] is tcmd_path); stdout and stderr are
// captured. The environment variable TCMD_TEST_WRAPPER, when set, is a
// command that runs it (words split at blanks), such as valgrind's. The
// pid goes to the peer, when given, for replies with the client's own id.
child spawn_tcmd(const std::vector<std::string> &args, peer *p = nullptr,
                 const run_options &opt = run_options());
// Waits for the child (killing it after 60 s) and returns what it did.
run_result finish_tcmd(child c);

run_result run_tcmd(const std::vector<std::string> &args, peer *p = nullptr,
                    const run_options &opt = run_options());

// Runs tcmd against a fresh peer with the given script, then finishes the
// peer; args get "-a 127.0.0.1 -P <port>" in front.
run_result run_against(peer *p, const std::vector<std::string> &args,
                       const run_options &opt = run_options());

// What is wrong with out as tcmd's JSON Lines, judged by python3's json
// (tests/json_lines.py: strict UTF-8, exact integers, no NaN, no duplicate
// member, each text a string or an array of bytes); with want, the objects
// wanted one a line as JSON text, also how the two differ as data. Empty
// when all holds. run_tcmd judges the output of every run with --json so.
std::string json_lines_problem(const std::string &out, const std::string &want = std::string());

// The usage text for argv[0] = tcmd_path.
std::string usage_text();

#endif
