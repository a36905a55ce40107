// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_TESTS_SUPPORT_H
#define TCMD_TESTS_SUPPORT_H

// Small helpers shared by every test: literal bytes, hex, a storm of
// signals that interrupts system calls; with them the peer's frames, texts
// and free port (peer/wire.h) and the fuzz targets' command line
// (fuzz/argv_copy.h), which the tests use too.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>
#include <thread>

#include "fuzz/argv_copy.h"
#include "peer/wire.h"

// The bytes of a literal, zero bytes included, without its own terminator.
template <size_t N> std::string bytes(const char (&s)[N]) { return std::string(s, N - 1); }

// The queue listing's header and rule, as tcmd prints them before any row.
inline const std::string listing_header =
    "Address                    Mail      Files       Trys       Flags\n"
    "-----------------------------------------------------------------\n";

// A node's seven information texts, and the lines tcmd shows for them.
inline const std::vector<std::string> sample_node = {"2:5020/1",  "Station", "Moscow", "A. Sysop",
                                                     "7-095-555", "CM,XA",   "33600"};
inline const std::string sample_node_lines = "Address: 2:5020/1\n"
                                             "Station: Station\n"
                                             "  Place: Moscow\n"
                                             "  Sysop: A. Sysop\n"
                                             "  Phone: 7-095-555\n"
                                             "  Flags: CM,XA\n"
                                             " WkTime: 00:00-24:00\n"
                                             "  Speed: 33600\n";

// Bytes as lower-case hex, written apart from the digest library's own
// encoder so that it can check it.
std::string to_hex(const unsigned char *data, size_t count);
std::string to_hex(const std::string &data);

// Interrupts the system calls of the thread that starts it: another thread
// sends it SIGUSR1 every period_us microseconds, caught by a handler
// installed without SA_RESTART, so that a call that waits fails with EINTR
// and the code under test must carry on by itself.
struct signal_storm {
    pthread_t target;
    int period_us;
    std::atomic<bool> stop{false};
    std::thread thread;
    struct sigaction old;
};
void start_signal_storm(signal_storm *s, int period_us = 1000);
// Ends the storm and puts back SIGUSR1's action. Returns the number of
// signals the handler caught.
long stop_signal_storm(signal_storm *s);

// Writes bytes to fd one at a time, pause_ms apart, so that every read at
// the other end is short. Returns false when a write fails.
bool write_slowly(int fd, const std::string &bytes, int pause_ms);

// What body did in a child of its own: its exit status (-1 when it did not
// exit) and its standard error. Its standard output is a pipe nobody
// reads. For code that may run once per process, such as the end of
// standard output.
struct child_end {
    int status;
    std::string err;
};
child_end in_child(const std::function<int()> &body);

#endif
