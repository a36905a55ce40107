// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_TESTS_SUPPORT_H
#define TCMD_TESTS_SUPPORT_H

// Small helpers shared by every test: literal bytes, frames as on the wire,
// hex, a listening socket on a port the kernel picks, and a storm of
// signals that interrupts system calls.

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>
#include <thread>

// The bytes of a literal, zero bytes included, without its own terminator.
template <size_t N> std::string bytes(const char (&s)[N]) { return std::string(s, N - 1); }

// Texts one after another, each with its zero byte, as payloads carry them.
std::string texts(const std::vector<std::string> &list);

// A body framed as on the wire: its 16-bit little-endian length, then it.
std::string frame_of(const std::string &body);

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

// A command line as main() gets it: argv0, then the words, each in a heap
// copy of its own (so that a read past one is caught, and the parser may
// write into them, as it wipes a password), then a null pointer.
struct argv_copy {
    std::vector<std::vector<char>> words;
    std::vector<char *> ptrs;
    explicit argv_copy(const std::vector<std::string> &args, const char *argv0 = "tcmd")
    {
        words.emplace_back(argv0, argv0 + std::strlen(argv0) + 1);
        for (const std::string &a : args)
            words.emplace_back(a.c_str(), a.c_str() + a.size() + 1);
        for (std::vector<char> &w : words)
            ptrs.push_back(w.data());
        ptrs.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(ptrs.size()) - 1; }
    char **argv() { return ptrs.data(); }
};

// Bytes as lower-case hex, written apart from the digest library's own
// encoder so that it can check it.
std::string to_hex(const unsigned char *data, size_t count);
std::string to_hex(const std::string &data);

// A socket of type (SOCK_STREAM: listening, SOCK_DGRAM: bound) on
// 127.0.0.1 at port 0, so the kernel picks a free port: *port receives it.
// Returns the descriptor, or -1 with errno.
int listen_on_free_port(unsigned *port, int type = SOCK_STREAM);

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

#endif
