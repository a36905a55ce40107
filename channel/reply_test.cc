// SPDX-License-Identifier: BSD-2-Clause
#include "channel/reply.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "channel/channel.h"
#include "channel/frame.h"
#include "tests/support.h"

namespace {

// Table-driven checks of check_reply, which judges a received body in place from the buffer, the
// receive's result and the client's own process id. The first test runs through failed receives,
// short bodies, statuses with and without text, and ids; the second varies only the id bytes
// against process ids wider than 16 bits. Rows share no state, since each one gets a fresh buffer.
TEST(reply_test, judges_received_bodies)
{
    const unsigned own = 0x1234;
    struct row {
        const char *name;
        std::string body;
        int n; // the receive's result; body.size() unless it failed
        // The status byte read as signed: 0x85 is 133, so 133 - 256 gives -123, and 0xff gives -1.
        int result;
        const char *why;
        const char *text;
        bool accepted;
    } rows[] = {
        {"closed", "", 0, 1, "connection to server broken", nullptr, false},
        {"failed receive: the caller has errno", "", -1, 1, nullptr, nullptr, false},
        {"one byte", std::string("\0", 1), 1, 1, "reply too short", nullptr, false},
        {"two bytes", std::string("\0\0", 2), 2, 1, "reply too short", nullptr, false},
        {"success", std::string("\0\0\0", 3), 3, 0, nullptr, nullptr, true},
        {"success with payload", std::string("\0\0\0xyz", 6), 6, 0, nullptr, nullptr, true},
        {"failure without text", std::string("\0\0\x05", 3), 3, 5, nullptr, "", true},
        {"failure with text", std::string("\0\0\x07no such node\0junk", 19), 19, 7, nullptr,
         "no such node", true},
        {"status 255", std::string("\0\0\xff", 3), 3, -1, nullptr, "", true},
        {"status 133", std::string("\0\0\x85", 3), 3, 133 - 256, nullptr, "", true},
        {"own id", std::string("\x34\x12\x02", 3), 3, 2, nullptr, "", true},
        {"another client", std::string("\x35\x12\0", 3), 3, 1, "reply not for this client",
         nullptr, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        unsigned char buf[message_size];
        // The filler is nonzero so that the zero expected behind the body can only have been
        // written by check_reply.
        std::memset(buf, 'Z', sizeof buf);
        std::copy(r.body.begin(), r.body.end(), buf);
        reply_check c = check_reply(buf, r.n, own);
        EXPECT_EQ(c.result, r.result);
        if (r.why == nullptr) {
            EXPECT_EQ(c.why, nullptr);
        } else {
            EXPECT_STREQ(c.why, r.why);
        }
        EXPECT_EQ(c.accepted, r.accepted);
        if (r.text == nullptr) {
            EXPECT_EQ(c.text, nullptr);
        } else {
            EXPECT_STREQ(c.text, r.text);
        }
        // With -1 the index would fall before the buffer, and with 0 there is no body to
        // terminate.
        if (r.n > 0) {
            EXPECT_EQ(buf[r.n], 0); // the body is always terminated
        }
    }
}

// The id is the low 16 bits of the process id, little-endian; either of
// its bytes may be zero.
TEST(reply_test, own_id_compares_low_sixteen_bits)
{
    struct row {
        unsigned pid;
        unsigned char id[2];
        bool accepted;
    } rows[] = {
        {0x51234, {0x34, 0x12}, true},
        {0x51234, {0x12, 0x34}, false},
        {0x1200, {0x00, 0x12}, true},
        {0x1200, {0x00, 0x13}, false},
        {0x1200, {0x12, 0x00}, false},
        {0x30034, {0x34, 0x00}, true},
        {0x30034, {0x34, 0x01}, false},
        {0x10000, {0x00, 0x00}, true}, // id 0, for every client
        {0x10000, {0x00, 0x01}, false},
    };
    for (const row &r : rows) {
        // The unary plus promotes the bytes to int, so they print as numbers and not as
        // characters.
        SCOPED_TRACE(testing::Message() << std::hex << r.pid << " " << +r.id[0] << " " << +r.id[1]);
        // The status byte is 0, so a result of 1 can only mean the id was rejected. The spare
        // bytes leave room for the terminator at index 3.
        unsigned char buf[8] = {r.id[0], r.id[1], 0};
        reply_check c = check_reply(buf, 3, r.pid);
        EXPECT_EQ(c.accepted, r.accepted);
        EXPECT_EQ(c.result, r.accepted ? 0 : 1);
    }
}

// control_socket on one end of a socket pair, the daemon's bytes written
// to the other before the receive; closed behind them when asked.
struct reply_pair {
    int fds[2] = {-1, -1};
    reply_pair(const std::string &raw, bool close_after)
    {
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
            return;
        forget_read_ahead(fds[0]);
        if (!raw.empty() && write(fds[1], raw.data(), raw.size()) != static_cast<ssize_t>(raw.size()))
            ADD_FAILURE() << "the bytes did not go out";
        if (close_after) {
            close(fds[1]);
            fds[1] = -1;
        }
        control_socket = fds[0];
    }
    ~reply_pair()
    {
        control_socket = -1;
        close_channel(fds[0]);
        if (fds[1] >= 0)
            close(fds[1]);
    }
};

std::string own_id_bytes()
{
    unsigned id = static_cast<unsigned>(getpid()) & 0xffffu;
    return {static_cast<char>(id & 0xff), static_cast<char>(id >> 8)};
}

// The rows of what the daemon may send, with what receive_reply makes of
// each and the line wait_reply prints for it.
struct wire_row {
    const char *name;
    std::string raw;
    bool close_after;
    reply_kind kind;
    int status;
    int error;
    const char *text; // null: none
    size_t len;
    std::string line; // wait_reply's, asked "login"
};

std::vector<wire_row> wire_rows()
{
    return {
        {"success", frame_of(bytes("\0\0\0")), false, reply_kind::ok, 0, 0, nullptr, 3, ""},
        {"success with payload", frame_of(bytes("\0\0\0xyz")), false, reply_kind::ok, 0, 0,
         nullptr, 6, ""},
        {"own id", frame_of(own_id_bytes() + bytes("\0")), false, reply_kind::ok, 0, 0, nullptr,
         3, ""},
        {"refused with a text", frame_of(bytes("\0\0\x07no such node\0junk")), false,
         reply_kind::refused, 7, 0, "no such node", 20, "no such node.\n"},
        {"refused without a text", frame_of(bytes("\0\0\xc8")), false, reply_kind::refused,
         200 - 256, 0, "", 3, "login refused with status 200, no reason given.\n"},
        {"closed", "", true, reply_kind::broken, 1, 0, nullptr, 0,
         "connection to server broken.\n"},
        {"a frame of length 0", bytes("\0\0"), false, reply_kind::broken, 1, 0, nullptr, 0,
         "connection to server broken.\n"},
        {"two bytes", frame_of(bytes("\0\0")), false, reply_kind::too_short, 1, 0, nullptr, 0,
         "reply too short.\n"},
        {"another client", frame_of(bytes("\x01\x01\0")), false, reply_kind::not_ours, 1, 0,
         nullptr, 0, "reply not for this client.\n"},
    };
}

TEST(reply_test, receive_reply_says_what_came_and_prints_nothing)
{
    for (const wire_row &r : wire_rows()) {
        SCOPED_TRACE(r.name);
        reply_pair pair(r.raw, r.close_after);
        testing::internal::CaptureStderr();
        reply_outcome o = receive_reply();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(o.kind, r.kind);
        EXPECT_EQ(o.status, r.status);
        EXPECT_EQ(o.error, r.error);
        if (r.text == nullptr) {
            EXPECT_EQ(o.text, nullptr);
        } else {
            EXPECT_STREQ(o.text, r.text);
        }
        EXPECT_EQ(o.len, r.len);
    }
    // A receive that fails has its errno.
    control_socket = -1;
    reply_outcome o = receive_reply();
    EXPECT_EQ(o.kind, reply_kind::broken);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.error, EBADF);
}

TEST(reply_test, wait_reply_prints_what_it_always_has)
{
    for (const wire_row &r : wire_rows()) {
        SCOPED_TRACE(r.name);
        reply_pair pair(r.raw, r.close_after);
        size_t len = 99;
        testing::internal::CaptureStderr();
        int status = wait_reply(&len, "login");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.line);
        EXPECT_EQ(status, r.status);
        EXPECT_EQ(len, r.len);
    }
    control_socket = -1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(wait_reply(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("connection to server broken: ") + std::strerror(EBADF) + ".\n");
}

// For the library's other programs the wait still ends the process.
TEST(reply_test, wait_reply_ends_the_run_when_no_reply_comes)
{
    reply_pair pair("", false);
    EXPECT_EXIT(wait_reply(), testing::ExitedWithCode(1), "^got timeout\\.\n$");
}

} // namespace
