// SPDX-License-Identifier: BSD-2-Clause
#include "channel/frame.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "channel/channel.h"
#include "channel/read_ahead.h"
#include "tests/support.h"

namespace {

// A connected stream socket pair; the frame code treats it like TCP.
struct pair_fixture : testing::Test {
    int fds[2] = {-1, -1};
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
    void TearDown() override
    {
        close_channel(fds[0]);
        close_channel(fds[1]);
    }
    void put(const std::string &raw) { ASSERT_EQ(write(fds[1], raw.data(), raw.size()), (ssize_t)raw.size()); }
    void hang_up()
    {
        close_channel(fds[1]);
        fds[1] = -1;
    }
    // What arrived at fds[0], without waiting.
    std::string drain()
    {
        std::string got;
        char buf[4096];
        ssize_t n;
        while ((n = recv(fds[0], buf, sizeof buf, MSG_DONTWAIT)) > 0)
            got.append(buf, static_cast<size_t>(n));
        return got;
    }
};

using frame_test = pair_fixture;

TEST_F(frame_test, send_frames_the_body_in_one_write)
{
    EXPECT_EQ(send_frame(fds[1], "", 0), 0);
    EXPECT_EQ(send_frame(fds[1], "\0\0I", 3), 5);
    EXPECT_EQ(drain(), bytes("\x03\0\0\0I"));
}

TEST_F(frame_test, negative_descriptor_is_ebadf)
{
    char buf[8];
    errno = 0;
    EXPECT_EQ(send_frame(-1, "x", 1), -1);
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_EQ(recv_frame(-1, buf, sizeof buf, 1), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(frame_test, oversized_body_is_refused)
{
    std::string big(frame_max_body + 1, 'x');
    errno = 0;
    EXPECT_EQ(send_frame(fds[1], big.data(), big.size()), -1);
    EXPECT_EQ(errno, EMSGSIZE);
}

TEST_F(frame_test, receives_bodies_back_to_back)
{
    put(frame_of("a") + frame_of(bytes("\0\0\0")) + frame_of(std::string(300, 'z')));
    char buf[2047];
    ASSERT_EQ(recv_frame(fds[0], buf, sizeof buf, 1), 1);
    EXPECT_EQ(buf[0], 'a');
    ASSERT_EQ(recv_frame(fds[0], buf, sizeof buf, 1), 3);
    EXPECT_EQ(std::string(buf, 3), bytes("\0\0\0"));
    ASSERT_EQ(recv_frame(fds[0], buf, sizeof buf, 1), 300);
    EXPECT_EQ(std::string(buf, 300), std::string(300, 'z'));
}

// A frame longer than the buffer is cut to it and the rest read and
// dropped, whatever the rest looks like: the next receive gets the frame
// that follows. Nothing is written past the buffer.
TEST_F(frame_test, long_frame_is_cut_and_its_rest_dropped)
{
    // Its rest would read as a frame of 953 bytes if taken for one.
    const std::string posing = std::string(2045, 'a') + bytes("\xb9\x03") + std::string(953, 'b');
    std::string largest(frame_max_body, 'q');
    largest.back() = 'y';
    struct row {
        const char *name;
        std::string body;
        size_t cap;
    } rows[] = {
        {"a rest that reads as a frame", posing, 2047},
        {"one byte past the buffer", std::string(2045, 'a') + "z", 2047},
        {"the largest frame", largest, 2047},
        {"a buffer of three bytes", "abc", 3},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        // From a thread: the largest frame may not fit the socket's buffer.
        std::thread writer([&] { put(frame_of(r.body) + frame_of("ok")); });
        std::vector<char> buf(r.cap + 2, '#');
        int n = recv_frame_within(fds[0], buf.data(), r.cap, 5000);
        std::string got(buf.data(), n > 0 ? static_cast<size_t>(n) : 0);
        int next = recv_frame_within(fds[0], buf.data(), r.cap, 5000);
        std::string got_next(buf.data(), next > 0 ? static_cast<size_t>(next) : 0);
        writer.join();
        EXPECT_EQ(n, static_cast<int>(r.cap) - 2);
        EXPECT_TRUE(got == r.body.substr(0, r.cap - 2)) << "not printed: up to 64 KiB";
        EXPECT_EQ(std::string(buf.data() + r.cap, 2), "##");
        EXPECT_EQ(got_next, r.cap > 3 ? "ok" : "o");
        hang_up();
        EXPECT_EQ(recv_frame(fds[0], buf.data(), r.cap, 1), 0);
    }
}

// The rest of a long frame is waited for as any frame's bytes are: under
// the deadline, and what came stays read ahead, so that a rest coming late
// completes the frame; a close inside it hands out what came, cut.
TEST_F(frame_test, the_rest_of_a_long_frame_is_waited_for)
{
    char buf[2047];
    // A length of 3000, and more of the body than the buffer holds.
    put(bytes("\xb8\x0b") + std::string(2046, 'a'));
    errno = 0;
    EXPECT_EQ(recv_frame_within(fds[0], buf, sizeof buf, 100), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    put(std::string(954, 'b') + frame_of("ok"));
    ASSERT_EQ(recv_frame_within(fds[0], buf, sizeof buf, 1000), 2045);
    EXPECT_EQ(std::string(buf, 2045), std::string(2045, 'a'));
    ASSERT_EQ(recv_frame_within(fds[0], buf, sizeof buf, 1000), 2);
    EXPECT_EQ(std::string(buf, 2), "ok");

    put(bytes("\xb8\x0b") + std::string(2100, 'c'));
    hang_up();
    ASSERT_EQ(recv_frame(fds[0], buf, sizeof buf, 1), 2045);
    EXPECT_EQ(std::string(buf, 2045), std::string(2045, 'c'));
    EXPECT_EQ(recv_frame(fds[0], buf, sizeof buf, 1), 0);
}

TEST_F(frame_test, zero_length_frame_reads_as_closed_from_then_on)
{
    put(bytes("\0\0") + frame_of("later"));
    char buf[64];
    EXPECT_EQ(recv_frame(fds[0], buf, sizeof buf, 1), 0);
    EXPECT_EQ(recv_frame(fds[0], buf, sizeof buf, 1), 0);
    EXPECT_EQ(recv_frame(fds[0], buf, sizeof buf, 0), 0);
}

TEST_F(frame_test, closed_connection_reads_as_zero)
{
    struct row {
        const char *name;
        std::string sent;
        int expect;
    } rows[] = {
        {"before the prefix", "", 0},
        {"inside the prefix", bytes("\x05"), 0},
        {"before any body byte", bytes("\x05\0"), 0},
        {"inside the body: what came", bytes("\x0a\0abcd"), 4},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        if (!r.sent.empty())
            put(r.sent);
        hang_up();
        char buf[64];
        EXPECT_EQ(recv_frame(fds[0], buf, sizeof buf, 1), r.expect);
        EXPECT_EQ(recv_frame(fds[0], buf, sizeof buf, 1), 0);
    }
}

// A caller that polls between frames must ask the read-ahead first: the
// second frame came in the same read as the first, so the socket itself
// has nothing more to say.
TEST_F(frame_test, frame_buffered_tells_what_poll_cannot)
{
    char buf[64];
    EXPECT_FALSE(frame_buffered(fds[0]));
    put(frame_of("one") + frame_of("two") + bytes("\x05\0ab"));
    ASSERT_EQ(recv_frame(fds[0], buf, sizeof buf, 1), 3);
    pollfd pf = {fds[0], POLLIN, 0};
    EXPECT_EQ(poll(&pf, 1, 0), 0);
    EXPECT_TRUE(frame_buffered(fds[0]));
    ASSERT_EQ(recv_frame(fds[0], buf, sizeof buf, 1), 3);
    EXPECT_EQ(std::string(buf, 3), "two");
    // Half a frame buffered is not a frame: a receive would wait.
    EXPECT_FALSE(frame_buffered(fds[0]));
    put("cde");
    ASSERT_EQ(recv_frame(fds[0], buf, sizeof buf, 1), 5);
    EXPECT_FALSE(frame_buffered(fds[0]));
    // A zero-length prefix reads at once (as closed).
    put(bytes("\0\0"));
    EXPECT_EQ(recv_frame(fds[0], buf, sizeof buf, 0), 0);
    EXPECT_TRUE(frame_buffered(fds[0]));
}

// Only a whole frame counts: one byte short of it, or two (the size of
// the prefix), a receive would still wait.
TEST(frame_buffered_test, yes_only_for_a_whole_frame)
{
    const std::string next = frame_of("abcde");
    for (size_t have = 0; have <= next.size(); have++) {
        SCOPED_TRACE(have);
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        std::string sent = frame_of("x") + next.substr(0, have);
        ASSERT_EQ(write(fds[1], sent.data(), sent.size()), (ssize_t)sent.size());
        char buf[64];
        ASSERT_EQ(recv_frame(fds[0], buf, sizeof buf, 1), 1);
        EXPECT_EQ(frame_buffered(fds[0]), have == next.size());
        close_channel(fds[0]);
        close_channel(fds[1]);
    }
}

// Behind the body stand the frame's last two bytes as read, as if the frame
// had been read whole into buf and the body moved over its prefix; the
// bytes after those two are left alone.
TEST_F(frame_test, the_two_bytes_behind_the_body_hold_the_last_two_read)
{
    struct row {
        const char *name;
        std::string sent;
        size_t cap;
        int body;
        std::string behind; // buf[body], buf[body + 1]
    } rows[] = {
        {"a body of several bytes", frame_of("abcd"), 64, 4, "cd"},
        {"a body of one byte: the prefix's high byte and it", frame_of("z"), 64, 1,
         bytes("\0z")},
        {"a body cut at the capacity", frame_of("abcdefgh"), 7, 5, "de"},
        {"a connection closed inside the body", bytes("\x0a\0pqr"), 64, 3, "qr"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        put(r.sent);
        hang_up();
        std::string buf(r.cap + 4, '#');
        ASSERT_EQ(recv_frame(fds[0], &buf[0], r.cap, 1), r.body);
        EXPECT_EQ(buf.substr(static_cast<size_t>(r.body), 2), r.behind);
        EXPECT_EQ(buf.substr(static_cast<size_t>(r.body) + 2),
                  std::string(buf.size() - static_cast<size_t>(r.body) - 2, '#'));
    }
}

// A datagram is one frame: its little-endian length prefix says how much
// of it is the body. What follows the body is discarded with the datagram,
// and a body cut short is what came.
TEST(frame_datagram_test, the_length_prefix_of_a_datagram)
{
    struct row {
        const char *name;
        std::string sent;
        size_t cap;
        std::string body;
    } rows[] = {
        {"as long as its prefix says", bytes("\x03\0abc"), 64, "abc"},
        {"longer: the rest is discarded", bytes("\x03\0abcde"), 64, "abc"},
        {"shorter: what came", bytes("\x0a\0abcd"), 64, "abcd"},
        {"the high byte counts", bytes("\0\x01") + std::string(256, 'x') + "yz", 300,
         std::string(256, 'x')},
        {"cut at the capacity", bytes("\x05\0hello"), 4, "he"},
        {"a length of 0", bytes("\0\0abc"), 64, ""},
        {"shorter than a prefix", bytes("\x01"), 64, ""},
        {"empty", "", 64, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, fds), 0);
        ASSERT_EQ(send(fds[1], r.sent.data(), r.sent.size(), 0), (ssize_t)r.sent.size());
        ASSERT_EQ(send_frame(fds[1], "next", 4), 6);
        std::vector<char> buf(r.cap);
        int n = recv_frame(fds[0], buf.data(), buf.size(), 0);
        ASSERT_GE(n, 0);
        EXPECT_EQ(std::string(buf.data(), static_cast<size_t>(n)), r.body);
        char next[64];
        n = recv_frame(fds[0], next, sizeof next, 0);
        EXPECT_EQ(std::string(next, n > 0 ? static_cast<size_t>(n) : 0), "next");
        close_channel(fds[0]);
        close_channel(fds[1]);
    }
    // The sending side puts the prefix in front, low byte first.
    for (size_t len : {size_t{5}, size_t{300}}) {
        SCOPED_TRACE(len);
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, fds), 0);
        const std::string body(len, 'b');
        ASSERT_EQ(send_frame(fds[1], body.data(), body.size()), (int)len + 2);
        std::vector<char> raw(len + 16);
        ssize_t got = recv(fds[0], raw.data(), raw.size(), 0);
        EXPECT_EQ(std::string(raw.data(), got > 0 ? static_cast<size_t>(got) : 0),
                  std::string(1, static_cast<char>(len & 0xff)) +
                      std::string(1, static_cast<char>(len >> 8)) + body);
        close_channel(fds[0]);
        close_channel(fds[1]);
    }
}

// A descriptor closed behind the library's back and then reused by an
// accepted connection must not hand the old connection's bytes to it.
TEST(frame_reuse_test, accepted_descriptor_inherits_no_read_ahead)
{
    unsigned port = 0;
    int lfd = listen_on_free_port(&port);
    ASSERT_GE(lfd, 0);
    int c = open_channel(0, std::to_string(port).c_str(), "127.0.0.1");
    ASSERT_GE(c, 0);
    int old[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, old), 0);
    ASSERT_EQ(write(old[1], "\x01\0a\x10\0", 5), 5); // a frame, then a stray prefix
    char buf[64];
    ASSERT_EQ(recv_frame(old[0], buf, sizeof buf, 1), 1);
    const int reused = old[0];
    close(old[0]); // plainly: its read-ahead still holds the stray prefix

    int fd = accept_channel(lfd);
    ASSERT_GE(fd, 0);
    close(old[1]);
    if (fd != reused)
        GTEST_SKIP() << "the closed descriptor's number was not reused";
    ASSERT_EQ(send_frame(c, "new", 3), 5);
    EXPECT_EQ(recv_frame_within(fd, buf, sizeof buf, 5000), 3);
    EXPECT_EQ(std::string(buf, 3), "new");
    close_channel(c);
    close_channel(fd);
    close_channel(lfd);
}

TEST_F(frame_test, non_blocking_receive)
{
    char buf[64];
    errno = 0;
    EXPECT_EQ(recv_frame(fds[0], buf, sizeof buf, 0), -1);
    EXPECT_EQ(errno, EAGAIN);
    put(frame_of("xy") + frame_of("z"));
    EXPECT_EQ(recv_frame(fds[0], buf, sizeof buf, 0), 2);
    // The second frame is already read ahead: still ready.
    EXPECT_EQ(recv_frame(fds[0], buf, sizeof buf, 0), 1);
    EXPECT_EQ(recv_frame(fds[0], buf, sizeof buf, 0), -1);
    EXPECT_EQ(errno, EAGAIN);
}

// The hook before a wait runs only when a receive would wait, and before
// it does: here it sends what the receive waits for, or hangs up.
struct wait_hook_fixture : pair_fixture {
    static int calls;
    static int peer_fd;
    static std::string rest; // what the hook sends; empty: it hangs up
    static void hook()
    {
        calls++;
        if (rest.empty()) {
            shutdown(peer_fd, SHUT_WR);
            return;
        }
        if (write(peer_fd, rest.data(), rest.size()) != static_cast<ssize_t>(rest.size()))
            ADD_FAILURE() << "the rest did not go out";
        rest.clear();
    }
    void SetUp() override
    {
        pair_fixture::SetUp();
        calls = 0;
        peer_fd = fds[1];
        before_frame_wait = hook;
    }
    void TearDown() override
    {
        before_frame_wait = nullptr;
        pair_fixture::TearDown();
    }
};
int wait_hook_fixture::calls = 0;
int wait_hook_fixture::peer_fd = -1;
std::string wait_hook_fixture::rest;

TEST_F(wait_hook_fixture, runs_only_before_a_receive_that_would_wait)
{
    struct row {
        const char *name;
        std::string ready; // in the socket before the receives
        std::string rest;  // what the hook sends
        std::vector<std::string> frames; // what the receives give, in turn
        int calls;
    } rows[] = {
        {"a frame ready", frame_of("abc"), "", {"abc"}, 0},
        {"two frames ready", frame_of("abc") + frame_of("de"), "", {"abc", "de"}, 0},
        {"nothing ready", "", frame_of("abc"), {"abc"}, 1},
        {"half a frame ready", bytes("\x05\0ab"), "cde", {"abcde"}, 1},
        {"a frame, then half of one", frame_of("xy") + bytes("\x03"), bytes("\0pqr"),
         {"xy", "pqr"}, 1},
        {"nothing ready, then the close", "", "", {""}, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        put(r.ready);
        rest = r.rest;
        for (const std::string &f : r.frames) {
            char buf[64];
            int n = recv_frame_within(fds[0], buf, sizeof buf, 2000);
            ASSERT_GE(n, 0) << std::strerror(errno);
            EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), f);
        }
        EXPECT_EQ(calls, r.calls);
    }
    // A close already in: a receive that need not wait.
    TearDown();
    SetUp();
    hang_up();
    char buf[64];
    EXPECT_EQ(recv_frame_within(fds[0], buf, sizeof buf, 2000), 0);
    EXPECT_EQ(calls, 0);
}

// A non-blocking receive: a daemon polling many clients must not freeze on
// one that sent part of a frame. The watchdog hangs up the sending side
// if a receive waits, so that a wait fails the test instead of hanging it.
struct non_blocking_fixture : pair_fixture {
    static int hook_calls;
    static void count_hook_call() { hook_calls++; }
    std::thread watchdog;
    std::atomic<bool> done{false}, fired{false};
    void SetUp() override
    {
        pair_fixture::SetUp();
        hook_calls = 0;
        before_frame_wait = count_hook_call;
        done = false;
        fired = false;
        watchdog = std::thread([this] {
            for (int i = 0; i < 200 && !done; i++)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!done) {
                fired = true;
                shutdown(fds[1], SHUT_WR);
            }
        });
    }
    // Nothing more is written once the watchdog has hung up.
    void put(const std::string &raw)
    {
        if (!fired)
            pair_fixture::put(raw);
    }
    void TearDown() override
    {
        done = true;
        watchdog.join();
        before_frame_wait = nullptr;
        pair_fixture::TearDown();
    }
    // recv_frame without waiting: the body, or "EAGAIN", or "error".
    std::string take(size_t cap = 64)
    {
        std::vector<char> buf(cap);
        errno = 0;
        int n = recv_frame(fds[0], buf.data(), buf.size(), 0);
        if (fired)
            return "waited";
        if (n < 0)
            return errno == EAGAIN ? "EAGAIN" : "error";
        return std::string(buf.data(), static_cast<size_t>(n));
    }
};
int non_blocking_fixture::hook_calls = 0;

TEST_F(non_blocking_fixture, a_partial_frame_stays_read_ahead_until_it_is_whole)
{
    EXPECT_EQ(take(), "EAGAIN");
    put(bytes("\x05"));
    EXPECT_EQ(take(), "EAGAIN") << "one prefix byte";
    put(bytes("\0ab"));
    EXPECT_EQ(take(), "EAGAIN") << "a prefix and part of the body";
    EXPECT_TRUE(drain().empty()) << "the bytes are kept in the read-ahead, not left in the socket";
    put("cde");
    EXPECT_EQ(take(), "abcde");
    EXPECT_EQ(take(), "EAGAIN");
    put(bytes("\x04\0pq"));
    EXPECT_EQ(take(), "EAGAIN");
    hang_up();
    EXPECT_EQ(take(), "pq") << "closed inside the body: what came, as a waiting receive";
    EXPECT_EQ(take(), "");
    EXPECT_EQ(hook_calls, 0);
}

// A frame longer than the buffer is whole only once its rest is in, which
// a receive that may not wait leaves to a later call.
TEST_F(non_blocking_fixture, a_long_frame_waits_for_its_rest)
{
    put(bytes("\x0a\0") + "abcdefg");
    EXPECT_EQ(take(5), "EAGAIN") << "the buffer's worth is in, not the frame";
    put("hij" + frame_of("ok"));
    EXPECT_EQ(take(5), "abc");
    EXPECT_EQ(take(5), "ok");
    EXPECT_EQ(take(5), "EAGAIN");
    EXPECT_EQ(hook_calls, 0);
}

// Once the peer has closed, the answer is a waiting receive's, whether
// the bytes were taken in by an earlier call or are still in the socket.
TEST_F(non_blocking_fixture, after_a_close_it_answers_as_a_waiting_receive)
{
    struct row {
        const char *name;
        std::string sent;
        bool whole; // a frame a receive takes before the close
        std::string expect;
    } rows[] = {
        {"before the prefix", "", false, ""},
        {"inside the prefix", bytes("\x05"), false, ""},
        {"before any body byte", bytes("\x05\0"), false, ""},
        {"inside the body", bytes("\x0a\0abcd"), false, "abcd"},
        {"a whole frame", frame_of("xyz"), true, "xyz"},
    };
    for (bool taken_first : {false, true}) {
        for (const row &r : rows) {
            SCOPED_TRACE(std::string(r.name) + (taken_first ? ", taken in first" : ""));
            TearDown();
            SetUp();
            put(r.sent);
            if (taken_first && !r.whole) {
                EXPECT_EQ(take(), "EAGAIN");
            }
            hang_up();
            EXPECT_EQ(take(), r.expect);
            EXPECT_EQ(take(), "");
            EXPECT_EQ(hook_calls, 0);
        }
    }
}

// The read-ahead holds the largest frame whole, so a non-blocking receive
// can gather one that comes in parts.
TEST_F(non_blocking_fixture, the_largest_frame_in_parts)
{
    std::string body(frame_max_body, 'q');
    body[0] = 'x';
    body.back() = 'y';
    const std::string frame = frame_of(body);
    put(frame.substr(0, 40000));
    EXPECT_EQ(take(frame.size()), "EAGAIN");
    put(frame.substr(40000) + frame_of("next"));
    EXPECT_EQ(take(frame.size()), body);
    EXPECT_EQ(take(), "next");
    EXPECT_EQ(hook_calls, 0);
}

TEST_F(frame_test, deadline_passes_on_a_partial_frame)
{
    put(bytes("\x05\0ab"));
    char buf[64];
    errno = 0;
    EXPECT_EQ(recv_frame_within(fds[0], buf, sizeof buf, 100), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    // Nothing was lost: the rest completes the frame.
    put("cde");
    EXPECT_EQ(recv_frame_within(fds[0], buf, sizeof buf, 1000), 5);
    EXPECT_EQ(std::string(buf, 5), "abcde");
}

// A receive with a deadline leaves its time-out on the socket: a later
// receive must still wait as long as it is meant to, or for ever.
TEST_F(frame_test, a_time_out_left_on_the_socket_ends_no_later_receive)
{
    char buf[64];
    errno = 0;
    EXPECT_EQ(recv_frame_within(fds[0], buf, sizeof buf, 50), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    for (bool deadline : {true, false}) {
        SCOPED_TRACE(deadline ? "with a longer deadline" : "without a deadline");
        std::thread writer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            put(frame_of("late"));
        });
        int n = deadline ? recv_frame_within(fds[0], buf, sizeof buf, 5000)
                         : recv_frame(fds[0], buf, sizeof buf, 1);
        writer.join();
        ASSERT_EQ(n, 4);
        EXPECT_EQ(std::string(buf, 4), "late");
    }
}

// The socket's own time-out must come down with a shorter deadline: a
// receive that set it for 6 s once must not make a later 200 ms wait last
// until the 6 s are out.
TEST_F(frame_test, a_shorter_deadline_lowers_the_time_out_left_on_the_socket)
{
    put(frame_of("first"));
    char buf[64];
    ASSERT_EQ(recv_frame_within(fds[0], buf, sizeof buf, 6000), 5);
    auto start = std::chrono::steady_clock::now();
    errno = 0;
    EXPECT_EQ(recv_frame_within(fds[0], buf, sizeof buf, 200), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
    EXPECT_GT(ms, 190);
    EXPECT_LT(ms, 1000);
}

// A frame that is in when the time has run out is still taken; only what
// has not come is given up on. (So a client stopped past its deadline reads
// the reply that came meanwhile.) Found by the frame fuzz target's model.
TEST_F(frame_test, frame_in_when_the_time_is_up_is_still_taken)
{
    put(frame_of("here") + frame_of("also") + bytes("\x05\0ab"));
    char buf[64];
    ASSERT_EQ(recv_frame_within(fds[0], buf, sizeof buf, 0), 4);
    EXPECT_EQ(std::string(buf, 4), "here");
    ASSERT_EQ(recv_frame_within(fds[0], buf, sizeof buf, 0), 4);
    EXPECT_EQ(std::string(buf, 4), "also");
    errno = 0;
    EXPECT_EQ(recv_frame_within(fds[0], buf, sizeof buf, 0), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
}

// Signals without SA_RESTART land while the receive waits and between the
// bytes of a frame that comes one byte at a time: each wait and each read
// that fails with EINTR is taken up again.
TEST_F(frame_test, receive_carries_on_through_interrupted_calls)
{
    signal_storm storm;
    start_signal_storm(&storm);
    std::thread writer([&] { write_slowly(fds[1], frame_of("hello") + frame_of("world!"), 5); });
    char buf[64];
    int first = recv_frame_within(fds[0], buf, sizeof buf, 5000);
    std::string got_first(buf, first > 0 ? static_cast<size_t>(first) : 0);
    int second = recv_frame(fds[0], buf, sizeof buf, 1);
    std::string got_second(buf, second > 0 ? static_cast<size_t>(second) : 0);
    writer.join();
    long caught = stop_signal_storm(&storm);
    EXPECT_EQ(got_first, "hello");
    EXPECT_EQ(got_second, "world!");
    EXPECT_GT(caught, 0);
}

// A wait taken up again after a signal keeps its first deadline: a steady
// stream of signals must not put the time-out off for ever.
TEST_F(frame_test, interrupted_waits_keep_their_deadline)
{
    put("\x05");
    signal_storm storm;
    start_signal_storm(&storm);
    auto start = std::chrono::steady_clock::now();
    char buf[64];
    errno = 0;
    int n = recv_frame_within(fds[0], buf, sizeof buf, 300);
    int err = errno;
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
    long caught = stop_signal_storm(&storm);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(err, ETIMEDOUT);
    EXPECT_GT(ms, 290);
    EXPECT_LT(ms, 3000);
    EXPECT_GT(caught, 0);
}

// The largest frame goes out and comes in whole; one byte more is refused
// (oversized_body_is_refused).
TEST_F(frame_test, largest_frame)
{
    std::string body(frame_max_body, 'q');
    body[0] = 'x';
    body.back() = 'y';
    int sent = 0;
    std::thread writer([&] {
        sent = send_frame(fds[1], body.data(), body.size());
        put(frame_of("next"));
    });
    // Within a time-out, only so that a frame never sent fails the case
    // rather than hangs it.
    std::vector<char> buf(frame_max_body + 2);
    int first = recv_frame_within(fds[0], buf.data(), buf.size(), 10000);
    std::string got(buf.data(), first > 0 ? static_cast<size_t>(first) : 0);
    int second = recv_frame_within(fds[0], buf.data(), buf.size(), 10000);
    writer.join();
    EXPECT_EQ(sent, (int)frame_max_body + 2);
    EXPECT_EQ(first, (int)frame_max_body);
    EXPECT_TRUE(got == body); // not printed: 64 KiB
    ASSERT_EQ(second, 4);
    EXPECT_EQ(std::string(buf.data(), 4), "next");
}

// The client reads one descriptor at a time, so each new one takes the
// static slot again once the one before is closed: nothing from the heap.
// In a process of its own, where no other case holds the slot or has let
// it go.
int slot_given_back()
{
    int first[2];
    int second[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, first) != 0)
        return 2;
    const read_ahead *slot = read_ahead_of(first[0]); // the static one
    close_channel(first[0]);
    close_channel(first[1]);
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, second) != 0)
        return 2;
    return read_ahead_of(second[0]) == slot ? 0 : 1;
}

TEST(frame_spare_test, a_closed_descriptor_gives_the_static_slot_back)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(slot_given_back()), testing::ExitedWithCode(0), "");
}

// Threads that read descriptors of their own, some numbered past the
// directly indexed slots, each get their own frames, round after round as
// the numbers are closed and given out again.
TEST(frame_slots_test, threads_read_descriptors_of_their_own)
{
    const int high_base = 1500;
    const rlim_t want = high_base + 64;
    rlimit rl;
    bool high = getrlimit(RLIMIT_NOFILE, &rl) == 0;
    if (high && rl.rlim_cur < want) {
        rl.rlim_cur = want;
        high = rl.rlim_max >= want && setrlimit(RLIMIT_NOFILE, &rl) == 0;
    }
    const int threads = 8, frames = 500;
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        std::vector<std::string> wrong(threads);
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; t++) {
            pool.emplace_back([&, t] {
                int fds[2];
                if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
                    wrong[t] = "no socket pair";
                    return;
                }
                if (high && t % 2 == 1) {
                    int moved = dup2(fds[0], high_base + t);
                    close(fds[0]);
                    fds[0] = moved;
                }
                std::string all;
                for (int i = 0; i < frames; i++)
                    all += frame_of(std::to_string(t) + ":" + std::to_string(i));
                if (write(fds[1], all.data(), all.size()) != (ssize_t)all.size())
                    wrong[t] = "short write";
                char buf[64];
                for (int i = 0; i < frames && wrong[t].empty(); i++) {
                    std::string expect = std::to_string(t) + ":" + std::to_string(i);
                    int n = recv_frame(fds[0], buf, sizeof buf, 1);
                    if (n < 0 || std::string(buf, static_cast<size_t>(n)) != expect)
                        wrong[t] = "frame " + std::to_string(i);
                    else if (frame_buffered(fds[0]) != (i + 1 < frames))
                        wrong[t] = "frame_buffered after frame " + std::to_string(i);
                }
                close_channel(fds[0]);
                close_channel(fds[1]);
            });
        }
        for (std::thread &th : pool)
            th.join();
        for (int t = 0; t < threads; t++)
            EXPECT_EQ(wrong[t], "") << "thread " << t;
    }
    if (!high)
        GTEST_SKIP() << "descriptors past " << high_base << " not allowed";
}

// A sender that writes frames as fast as it can must never stall the reader,
// whatever the frames' positions in the stream's segments.
TEST(frame_stream_test, hundred_thousand_frames_over_loopback)
{
    unsigned port = 0;
    int lfd = listen_on_free_port(&port);
    ASSERT_GE(lfd, 0);
    const int count = 100000;
    std::thread sender([&] {
        int cfd = open_channel(0, std::to_string(port).c_str(), "127.0.0.1");
        std::string all;
        for (int i = 0; i < count; i++) {
            std::string body = std::string(1, 1) + "2:5020/" + std::to_string(i) + '\0' +
                               std::to_string(i * 17) + '\0';
            all += frame_of(body);
        }
        size_t off = 0;
        while (off < all.size()) {
            ssize_t n = send(cfd, all.data() + off, all.size() - off, 0);
            if (n <= 0)
                break;
            off += static_cast<size_t>(n);
        }
        close_channel(cfd);
    });
    pollfd pf = {lfd, POLLIN, 0};
    ASSERT_EQ(poll(&pf, 1, 5000), 1);
    int fd = accept_channel(lfd);
    ASSERT_GE(fd, 0);
    char buf[2047];
    int got = 0;
    for (; got < count; got++) {
        int n = recv_frame_within(fd, buf, sizeof buf, 10000);
        if (n <= 0)
            break;
        std::string expect = "2:5020/" + std::to_string(got);
        if (std::string(buf + 1) != expect) {
            ADD_FAILURE() << "frame " << got << " holds " << buf + 1;
            break;
        }
    }
    EXPECT_EQ(got, count);
    char rest[8];
    EXPECT_EQ(recv_frame_within(fd, rest, sizeof rest, 5000), 0);
    sender.join();
    close_channel(fd);
    close_channel(lfd);
}

} // namespace
