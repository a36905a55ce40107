// SPDX-License-Identifier: BSD-2-Clause
// The branches that only a failing system call reaches, one row each: the
// stand-ins of tests/failing_calls.h make the calls fail.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "channel/channel.h"
#include "channel/frame.h"
#include "tests/failing_calls.h"
#include "tests/support.h"

namespace {

// Runs receives, bounded connects and listener openings while chosen system calls fail, and
// compares each outcome as text. A row holds the failures to set up, the scenario to run and the
// text it must give; the loop at the end arms the failures, runs the scenario and checks that none
// was left over. Armed failures are state shared by all rows, so they are cleared before the next
// row starts.
struct failure {
    sys_call call;
    int err;
    int skip; // calls of it made for real first
};

// Builds both the expected and the actual text, so the two match whatever wording strerror gives
// an error here.
std::string failed(int err)
{
    return std::string("-1 ") + std::strerror(err);
}

// A receive's answer: the body, or failed(errno).
std::string answer(int n, const char *buf)
{
    // Reads errno, so it must run straight after the receive. A result of 0 gives an empty string.
    return n < 0 ? failed(errno) : std::string(buf, static_cast<size_t>(n));
}

// A stream pair with `sent` in it; runs `receive` on its reading end.
std::string on_stream(const std::string &sent, const std::function<int(int, char *, size_t)> &receive)
{
    // Trouble in the set-up is returned as text that no row expects, so it shows up in the failed
    // comparison.
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return "no socket pair";
    // With nothing to send, the pair stays open and silent, so a receive has to wait out its
    // limit.
    if (!sent.empty() && write(fds[1], sent.data(), sent.size()) != (ssize_t)sent.size())
        return "short write";
    char buf[64];
    int n = receive(fds[0], buf, sizeof buf);
    // Taken before the closes, which may change errno.
    std::string got = answer(n, buf);
    close_channel(fds[0]);
    close_channel(fds[1]);
    return got;
}

// A connect bounded by 2 s to a listener on the loopback address: its
// answer, "connected" or failed(errno).
std::string connecting()
{
    unsigned port = 0;
    int lfd = listen_on_free_port(&port);
    if (lfd < 0)
        return "no listener";
    // Nothing accepts here: the kernel completes the connection into the listener's backlog.
    int fd = open_channel(0, std::to_string(port).c_str(), "127.0.0.1", nullptr, 2000);
    std::string got = fd >= 0 ? "connected" : failed(errno);
    close_channel(fd);
    close(lfd);
    return got;
}

// A listening channel on a port just found free: its blocking mode, or
// failed(errno).
std::string listening()
{
    unsigned port = 0;
    int probe = listen_on_free_port(&port);
    if (probe < 0)
        return "no free port";
    // The probe only finds a port number; it must let go of the port before the channel can bind
    // it.
    close(probe);
    int fd = open_channel(channel_listen, std::to_string(port).c_str(), "127.0.0.1");
    if (fd < 0)
        return failed(errno);
    // The fcntl below must be a real one: a failed call returns -1, which has every bit set and
    // would read as non-blocking.
    clear_failures();
    std::string got = fcntl(fd, F_GETFL) & O_NONBLOCK ? "non-blocking" : "blocking";
    close_channel(fd);
    return got;
}

TEST(failing_calls_test, each_branch_a_failed_call_takes)
{
    // Without the wrapping no call would fail, and the rows would report failures not reached.
    if (!calls_wrapped())
        GTEST_SKIP() << "the linker cannot wrap system calls here";
    // With setsockopt failing, bound_recv falls back on wait_readable, which polls for what is
    // left of these 100 ms.
    auto within = [](int fd, char *buf, size_t cap) { return recv_frame_within(fd, buf, cap, 100); };
    // Not blocking leads to read_ready, which polls before its first recv, so a failing poll ends
    // the receive at once.
    auto at_once = [](int fd, char *buf, size_t cap) { return recv_frame(fd, buf, cap, 0); };
    struct row {
        const char *name;
        std::vector<failure> failures;
        std::function<std::string()> run;
        std::string expect;
    } rows[] = {
        {"no socket time-out: a poll bounds the receive, which gets the frame",
         {{sys_call::setsockopt, ENOPROTOOPT, 0}},
         [&] { return on_stream(frame_of("abc"), within); }, "abc"},
        {"no socket time-out: a poll bounds the receive, which times out",
         {{sys_call::setsockopt, ENOPROTOOPT, 0}}, [&] { return on_stream("", within); },
         failed(ETIMEDOUT)},
        {"no socket time-out, and that poll fails: its error",
         {{sys_call::setsockopt, ENOPROTOOPT, 0}, {sys_call::poll, ENOMEM, 0}},
         [&] { return on_stream(frame_of("abc"), within); }, failed(ENOMEM)},
        {"no socket time-out, and that poll is interrupted: taken up again",
         {{sys_call::setsockopt, ENOPROTOOPT, 0}, {sys_call::poll, EINTR, 0}},
         [&] { return on_stream(frame_of("abc"), within); }, "abc"},
        {"the poll of a non-blocking receive fails: its error", {{sys_call::poll, ENOMEM, 0}},
         [&] { return on_stream(frame_of("abc"), at_once); }, failed(ENOMEM)},
        {"the type of a descriptor cannot be asked: it is read as a stream",
         {{sys_call::getsockopt, ENOTSOCK, 0}},
         [&] {
             int fds[2];
             if (socketpair(AF_UNIX, SOCK_DGRAM, 0, fds) != 0)
                 return std::string("no socket pair");
             // One datagram holding two frames: as a stream, both are read.
             send(fds[1], "\x01\0a\x01\0b", 6, 0);
             char buf[64];
             std::string got = answer(recv_frame(fds[0], buf, sizeof buf, 0), buf);
             // The first receive took all 6 bytes into the read-ahead, so "b" comes from there.
             // Read as a datagram, the bytes after "a" would be dropped and this call would give
             // EAGAIN.
             got += " " + answer(recv_frame(fds[0], buf, sizeof buf, 0), buf);
             close_channel(fds[0]);
             close_channel(fds[1]);
             return got;
         },
         "a b"},
        {"a listener cannot reuse its address: no channel", {{sys_call::setsockopt, EACCES, 0}},
         listening, failed(EACCES)},
        {"a listener's mode cannot be read: it stays blocking", {{sys_call::fcntl, EBADF, 0}},
         listening, "blocking"},
        {"a bounded connect cannot read the socket's mode: no channel",
         {{sys_call::fcntl, EBADF, 0}}, connecting, failed(EBADF)},
        {"a bounded connect cannot make the socket non-blocking: no channel",
         {{sys_call::fcntl, EINVAL, 1}}, connecting, failed(EINVAL)},
        {"a bounded connect cannot put the mode back: no channel", {{sys_call::fcntl, EINVAL, 2}},
         connecting, failed(EINVAL)},
        {"a bounded connect's wait fails: its error", {{sys_call::poll, ENOMEM, 0}}, connecting,
         failed(ENOMEM)},
        {"a bounded connect's wait is interrupted: taken up again", {{sys_call::poll, EINTR, 0}},
         connecting, "connected"},
        {"a bounded connect cannot ask its outcome: no channel",
         {{sys_call::getsockopt, ENOBUFS, 0}}, connecting, failed(ENOBUFS)},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // The skip picks which call of a kind fails: for a bounded connect's fcntl, 0 hits reading
        // the mode, 1 setting non-blocking and 2 putting the mode back.
        for (const failure &f : r.failures)
            fail_call(f.call, f.err, 1, f.skip);
        std::string got = r.run();
        // Asked before the clearing, which would hide a leftover. Some rows expect what an
        // undisturbed run also gives, such as "abc", so only this shows that the failure took
        // place.
        EXPECT_EQ(failures_left(), 0) << "a told failure was not reached";
        clear_failures();
        EXPECT_EQ(got, r.expect);
    }
}

// connect_addresses over two entries of the loopback address, both at a
// listener: "connected to the second" when the second took the
// connection, else failed(errno) and whether the listener was reached.
std::string connecting_twice()
{
    unsigned port = 0;
    int lfd = listen_on_free_port(&port);
    if (lfd < 0)
        return "no listener";
    sockaddr_in sa[2] = {};
    addrinfo list[2] = {};
    for (int i = 0; i < 2; i++) {
        sa[i].sin_family = AF_INET;
        sa[i].sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        list[i].ai_family = AF_INET;
        list[i].ai_socktype = SOCK_STREAM;
        list[i].ai_addr = reinterpret_cast<sockaddr *>(&sa[i]);
        list[i].ai_addrlen = sizeof sa[i];
        list[i].ai_next = i == 0 ? &list[1] : nullptr;
    }
    int fd = connect_addresses(list, port, SOCK_STREAM, 2000);
    std::string got = fd >= 0 ? "connected to the second" : failed(errno);
    close_channel(fd);
    // The stand-in failed the first connect without a packet: anything
    // waiting at the listener came from a later attempt.
    int fl = fcntl(lfd, F_GETFL);
    fcntl(lfd, F_SETFL, fl | O_NONBLOCK);
    int taken = accept(lfd, nullptr, nullptr);
    if (fd < 0 && taken >= 0)
        got += ", yet the second was tried";
    if (taken >= 0)
        close(taken);
    close(lfd);
    return got;
}

// A reset during the connect is the daemon's answer, not an address that
// failed: the attempts end there, and the run reports the broken
// connection; a refused address is passed over for the next.
TEST(failing_calls_test, a_reset_connect_ends_the_attempts)
{
    if (!call_wrapped(sys_call::connect))
        GTEST_SKIP() << "the linker cannot wrap connect here";
    struct row {
        const char *name;
        int err;
        std::string expect;
    } rows[] = {
        {"reset", ECONNRESET, failed(ECONNRESET)},
        {"refused", ECONNREFUSED, "connected to the second"},
        {"unreachable", ENETUNREACH, "connected to the second"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        fail_call(sys_call::connect, r.err);
        std::string got = connecting_twice();
        EXPECT_EQ(failures_left(), 0) << "the told failure was not reached";
        clear_failures();
        EXPECT_EQ(got, r.expect);
    }
}

} // namespace
