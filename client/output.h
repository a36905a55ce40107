// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_OUTPUT_H
#define TCMD_CLIENT_OUTPUT_H

#include <cstddef>

// Standard output is checked, as careful tools check it at exit: a write
// that fails (a full disk, a standard output closed at start) ends the run
// with status 1 and one diagnostic, never with a silent success. A reader
// that has gone (a closed pipe, EPIPE) ends it quietly by SIGPIPE instead,
// wherever the write was made, whatever the parent left SIGPIPE as.

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that no socket opened later becomes standard output or standard error;
// standard output for reading only, so that each write to it fails with
// EBADF: output that had nowhere to go is reported ("can't write output:
// Bad file descriptor"), and a run that prints nothing is unaffected.
// Call it first. Returns false when /dev/null cannot be opened.
bool open_standard_descriptors();

// What the replies carry reaches standard output through one 64 KiB block,
// written with write(2) when full, by flush_output, and, once
// install_output_hooks has run, at exit, before each diagnostic and before
// a receive has to wait for the daemon (a write that fails there ends the
// run at once with status 1). A listing whose
// next rows are already in thus makes one system call per 64 KiB into a
// file or a pipe, where stdio's buffer would make one per 4 KiB, and a
// slow one shows each row as it comes. On a terminal each commit is written
// at once, as stdio writes a terminal line by line. A non-blocking
// descriptor is waited for (write_whole). Nothing goes through stdio.

// Installs finish_output at exit and the flush before each diagnostic
// (before_log), and has the block ask for the one before a wait
// (before_frame_wait) only while it holds bytes: a run that prints nothing
// costs the frame layer no extra receive. Call it once, before
// anything is printed.
void install_output_hooks();

// The most that one output_room call may ask for.
constexpr size_t output_room_max = 16384;

// Room for len more bytes (len at most output_room_max), writing the block
// out first when it lacks that much. Fill it, then commit the bytes used.
// output_commit returns false once a write has failed: what is written
// from then on is dropped, and report_lost_output says why.
char *output_room(size_t len);
bool output_commit(size_t len);

// Writes out what the block holds. False when a write has failed, now or
// earlier (the block's bytes are then dropped).
bool flush_output();

// Whether standard output is a terminal, asked once.
bool output_is_terminal();

// Reports a failed write of the block, the first time it is asked after
// one: "can't write output: <the system's text>". Returns whether one has
// failed so far.
bool report_lost_output();

// Flushes the block, closes standard output and checks that too, and
// returns status, or 1 when anything written to standard output was lost
// (reported by report_lost_output). Every end of a run but by a signal
// comes here: main's return, the usage text, the version banner, and an
// exit() such as a failed flush's before a wait, through the handler that
// install_output_hooks registers. Nothing is written after it.
int finish_output(int status);

#endif
