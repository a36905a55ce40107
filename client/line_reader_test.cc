// SPDX-License-Identifier: BSD-2-Clause
#include "client/line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "client/prompt.h"
#include "tests/support.h"

namespace {

// The read end of a pipe that holds text and then ends; -1 on failure.
int pipe_holding(const std::string &text)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    bool whole = write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fds[1]);
    if (!whole) {
        close(fds[0]);
        return -1;
    }
    return fds[0];
}

TEST(read_line_test, keeps_one_line_up_to_the_limit)
{
    const std::string x1023(secret_max, 'x');
    struct row {
        const char *name;
        std::string input;
        std::string line;
        std::string left; // what stays unread for the next reader
    } rows[] = {
        {"line", "secret\nnext", "secret", "next"},
        {"empty line", "\nnext", "", "next"},
        {"end of input at once", "", "", ""},
        {"end of input ends the line", "no line end", "no line end", ""},
        // No more is read than is kept: an endless stream cannot hold it.
        {"longest kept whole, its line end left", x1023 + "\nnext", x1023, "\nnext"},
        {"longer line cut, the rest left unread", x1023 + "yyyy\nnext", x1023, "yyyy\nnext"},
        {"NUL ends the line", std::string("sec\0ret\nnext", 12), "sec", "ret\nnext"},
        {"bytes kept as they are", "\t -\x7f\xff\r\n", "\t -\x7f\xff\r", ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        int in = pipe_holding(r.input);
        ASSERT_GE(in, 0);
        char buf[secret_max + 1];
        long n = read_line(in, buf, sizeof buf);
        EXPECT_EQ(n, static_cast<long>(r.line.size()));
        EXPECT_EQ(std::string(buf), r.line);
        char rest[64];
        ssize_t m = read(in, rest, sizeof rest);
        ASSERT_GE(m, 0);
        EXPECT_EQ(std::string(rest, static_cast<size_t>(m)), r.left);
        close(in);
    }
}

// A line longer than the buffer, fed on after it is full as the prompt's
// reader may: the buffer keeps size - 1 characters and its terminator, and
// not one byte past it is written. Size 1 is a buffer full from the start.
TEST(take_char_test, a_full_buffer_takes_nothing_more)
{
    for (size_t size : {1, 2, 8}) {
        SCOPED_TRACE(size);
        char room[16];
        std::memset(room, '#', sizeof room);
        line_read r = start_line(room, size);
        bool ended = false;
        for (char c : std::string("abcdefghijkl"))
            ended = take_char(&r, c);
        EXPECT_TRUE(ended);
        EXPECT_EQ(r.len, size - 1);
        EXPECT_EQ(r.end, line_end::full);
        EXPECT_EQ(std::string(room), std::string("abcdefghijkl", size - 1));
        EXPECT_EQ(std::string(room + size, sizeof room - size), std::string(sizeof room - size, '#'));
    }
}

// The reader of a password from a file or a pipe: the same line, but a CR
// LF line end goes whole.
TEST(read_line_test, text_line_drops_a_cr_lf_line_end)
{
    const std::string x1022(secret_max - 1, 'x');
    const std::string x1023(secret_max, 'x');
    struct row {
        const char *name;
        std::string input;
        std::string line;
    } rows[] = {
        {"LF", "secret\nnext", "secret"},
        {"CR LF", "secret\r\nnext", "secret"},
        {"only the last CR goes", "secret\r\r\n", "secret\r"},
        {"CR inside kept", "sec\rret\r\n", "sec\rret"},
        {"CR without LF at the end kept", "secret\r", "secret\r"},
        {"empty CR LF line", "\r\nnext", ""},
        {"longest with CR LF", x1023 + "\r\n", x1023},
        {"one short of it with CR LF", x1022 + "\r\n", x1022},
        {"cut line ending in CR LF", x1022 + "\ryy\r\n", x1022 + "\r"},
        {"NUL ends it", bytes("sec\0ret\r\n"), "sec"},
        {"CR before a NUL kept", std::string("secret\r\0\n", 9), "secret\r"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        int in = pipe_holding(r.input);
        ASSERT_GE(in, 0);
        char buf[secret_max + 1];
        std::memset(buf, 'z', sizeof buf);
        long n = read_text_line(in, buf, sizeof buf);
        EXPECT_EQ(n, static_cast<long>(r.line.size()));
        EXPECT_EQ(std::string(buf), r.line);
        close(in);
    }
}

// Endless input ends the line: /dev/zero at its first byte, an endless
// line once the buffer is full.
TEST(read_line_test, endless_input_ends_the_line)
{
    int zero = open("/dev/zero", O_RDONLY);
    ASSERT_GE(zero, 0);
    char buf[secret_max + 1];
    EXPECT_EQ(read_line(zero, buf, sizeof buf), 0);
    EXPECT_EQ(read_text_line(zero, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    close(zero);
    // A writer that never ends the line nor closes the pipe.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string x2000(2000, 'x');
    ASSERT_EQ(write(fds[1], x2000.data(), x2000.size()), 2000);
    EXPECT_EQ(read_text_line(fds[0], buf, sizeof buf), static_cast<long>(secret_max));
    EXPECT_EQ(std::string(buf), x2000.substr(0, secret_max));
    close(fds[0]);
    close(fds[1]);
}

// A descriptor in non-blocking mode with no line yet: the line is waited
// for, not a failure.
TEST(read_line_test, waits_on_a_non_blocking_descriptor)
{
    for (bool text : {false, true}) {
        SCOPED_TRACE(text ? "read_text_line" : "read_line");
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK), 0);
        std::thread writer([&] { write_slowly(fds[1], "secret\r\nnext", 5); });
        char buf[32];
        long n = text ? read_text_line(fds[0], buf, sizeof buf) : read_line(fds[0], buf, sizeof buf);
        writer.join();
        EXPECT_EQ(n, text ? 6 : 7);
        EXPECT_STREQ(buf, text ? "secret" : "secret\r");
        close(fds[0]);
        close(fds[1]);
    }
}

// The prompt's reader under signals without SA_RESTART, one byte at a time.
TEST(read_line_test, carries_on_through_interrupted_reads)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    signal_storm storm;
    start_signal_storm(&storm);
    std::thread writer([&] { write_slowly(fds[1], "secret\nnext", 5); });
    char buf[32];
    long n = read_line(fds[0], buf, sizeof buf);
    writer.join();
    long caught = stop_signal_storm(&storm);
    EXPECT_EQ(n, 6);
    EXPECT_STREQ(buf, "secret");
    EXPECT_GT(caught, 0);
    close(fds[0]);
    close(fds[1]);
}

TEST(read_line_test, reports_a_failed_read)
{
    char buf[8] = "old";
    errno = 0;
    EXPECT_EQ(read_line(-1, buf, sizeof buf), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_STREQ(buf, "");
}

} // namespace
