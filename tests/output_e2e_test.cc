// SPDX-License-Identifier: BSD-2-Clause
// What reaches the standard descriptors: closed ones, outputs that fail,
// and daemon texts on a terminal.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/pty.h"

namespace {

const std::string header = "Address                    Mail      Files       Trys       Flags\n"
                           "-----------------------------------------------------------------\n";

// A listing of count entries, then the end reply, as one stream.
std::string listing(int count)
{
    std::string stream;
    for (int i = 1; i <= count; i++)
        stream += frame_of(bytes("\0\0\0\x01") +
                           texts({"2:5020/" + std::to_string(i), "1", "2", "3", "4"}));
    return stream + frame_of(bytes("\0\0\0\0"));
}

std::vector<peer_step> login_then(const std::vector<peer_step> &after)
{
    std::vector<peer_step> s = noauth_login();
    s.insert(s.end(), after.begin(), after.end());
    return s;
}

// A run with one standard descriptor closed: nothing of tcmd's own may
// reach the daemon through it, and the daemon gets exactly the requests.
TEST(std_descriptors_test, closed_ones_never_carry_the_connection)
{
    struct row {
        const char *name;
        run_options opt;
        std::vector<std::string> args;
        std::vector<peer_step> answer;
        std::vector<std::string> sent; // after the login
        std::string err;
        int status;
    };
    run_options no_out, no_err, no_in;
    no_out.stdout_fd = closed_fd;
    no_err.stderr_fd = closed_fd;
    no_in.stdin_fd = closed_fd;
    no_in.new_session = true; // no terminal either: -w - reads standard input
    const row rows[] = {
        {"stdout closed: the listing goes nowhere", no_out, {"-o"},
         {receive(), send_raw(listing(3))}, {bytes("\0\0K")}, "", 0},
        {"stderr closed: the daemon's text goes nowhere", no_err, {"-pc", "1:2/3", "1:2/4"},
         {receive(), send_reply(7, "busy"), receive(), send_reply(0)},
         {bytes("\0\0A1:2/3\0C\0\0\0"), bytes("\0\0A1:2/4\0C\0\0\0")}, "", 7},
        {"stdin closed: no password to read", no_in, {"-w", "-", "-Q"}, {}, {},
         "password: \ncan't connect: password required.\n", 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        peer p;
        if (r.err.empty()) {
            p.script = login_then(r.answer);
        } else {
            p.script = {greet("0123456789")};
        }
        run_result res = run_against(&p, r.args, r.opt);
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(res.status, r.status);
        if (r.err.empty()) {
            ASSERT_EQ(p.received.size(), r.sent.size() + 1);
            for (size_t i = 0; i < r.sent.size(); i++)
                EXPECT_EQ(p.received[i + 1], r.sent[i]);
        } else {
            EXPECT_TRUE(p.received.empty());
        }
    }
}

struct sink {
    const char *name;
    int fd;
    std::string err;
};

// Every path that prints: lost output ends the run with status 1 and one
// line, never with a silent success.
TEST(lost_output_test, full_disk_and_closed_pipe)
{
    int full = open("/dev/full", O_WRONLY);
    if (full < 0)
        GTEST_SKIP() << "no /dev/full";
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    close(pipe_fds[0]);
    const sink sinks[] = {
        {"full disk", full, "can't write output: No space left on device.\n"},
        {"closed pipe", pipe_fds[1], "can't write output: Broken pipe.\n"},
    };
    struct request {
        const char *name;
        std::vector<std::string> args;
        std::vector<peer_step> answer; // after the login; none: no connection
    } requests[] = {
        {"usage", {"-h"}, {}},
        {"version", {"-v"}, {}},
        {"node information", {"-f", "1:2/3"},
         {receive(), send_reply(0, texts({"1:2/3", "Station"}))}},
        {"short listing", {"-o"}, {receive(), send_raw(listing(3))}},
        {"long listing: stops at the first failed write", {"-o"},
         {receive(), send_raw(listing(20000))}},
    };
    for (const sink &s : sinks) {
        for (const request &q : requests) {
            SCOPED_TRACE(std::string(s.name) + ", " + q.name);
            run_options opt;
            opt.stdout_fd = s.fd;
            run_result r;
            if (q.answer.empty()) {
                r = run_tcmd(q.args, nullptr, opt);
            } else {
                peer p;
                p.script = login_then(q.answer);
                r = run_against(&p, q.args, opt);
            }
            EXPECT_EQ(r.err, s.err);
            EXPECT_EQ(r.status, 1);
        }
    }
    close(full);
    close(pipe_fds[1]);
}

// A daemon text meant to drive a terminal: clear the screen, set the
// title, ring the bell, return and start new lines.
const std::string hostile = "a\x1b[2Jb\x1b]0;t\x07" "c\rd\ne\x7f" "f\xe0";

std::string shown_on_terminal(const std::string &raw)
{
    std::string s = raw;
    for (char &c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return s;
}

// The terminal turns each line end into CR LF; back to LF for comparing.
std::string lines_of(std::string seen)
{
    std::string out;
    for (size_t i = 0; i < seen.size(); i++)
        if (!(seen[i] == '\r' && i + 1 < seen.size() && seen[i + 1] == '\n'))
            out += seen[i];
    return out;
}

TEST(terminal_text_test, daemon_texts_cannot_drive_a_terminal)
{
    const std::string masked = shown_on_terminal(hostile);
    std::string one_line = hostile;
    for (char &c : one_line)
        if (c == '\r' || c == '\n')
            c = '?';
    struct row {
        const char *name;
        std::vector<std::string> args;
        std::vector<peer_step> answer;
        std::string out_raw, out_masked; // stdout into a pipe, on a terminal
        std::string err_raw, err_masked; // stderr likewise
        int status;
    } rows[] = {
        {"node information", {"-f", "1:2/3"},
         {receive(), send_reply(0, texts({"1:2/3", hostile, "P", "S", "N", "XA", "9600"}))},
         "Address: 1:2/3\nStation: " + hostile + "\n  Place: P\n  Sysop: S\n  Phone: N\n"
                                                 "  Flags: XA\n  Speed: 9600\n",
         "Address: 1:2/3\nStation: " + masked + "\n  Place: P\n  Sysop: S\n  Phone: N\n"
                                                "  Flags: XA\n  Speed: 9600\n",
         "", "", 0},
        {"queue row", {"-o"},
         {receive(), send_reply(0, bytes("\x01") + texts({hostile, "1", "2", "3", "0"})),
          send_reply(0, bytes("\0"))},
         header + hostile + "          1          2          3 ...........\n",
         header + masked + "          1          2          3 ...........\n", "", "", 0},
        {"refusal text", {"-Q"}, {receive(), send_reply(3, hostile)}, "", "",
         one_line + ".\n", masked + ".\n", 3},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        {
            SCOPED_TRACE("into pipes");
            peer p;
            p.script = login_then(r.answer);
            run_result res = run_against(&p, r.args);
            EXPECT_EQ(res.out, r.out_raw);
            EXPECT_EQ(res.err, r.err_raw);
            EXPECT_EQ(res.status, r.status);
        }
        for (bool on_out : {true, false}) {
            SCOPED_TRACE(on_out ? "stdout on a terminal" : "stderr on a terminal");
            pty tty;
            ASSERT_TRUE(open_pty(&tty));
            run_options opt;
            (on_out ? opt.stdout_fd : opt.stderr_fd) = tty.slave;
            peer p;
            p.script = login_then(r.answer);
            run_result res = run_against(&p, r.args, opt);
            std::string seen;
            drain(tty, &seen, 200);
            close_pty(&tty);
            EXPECT_EQ(on_out ? res.err : res.out, on_out ? r.err_raw : r.out_raw);
            EXPECT_EQ(lines_of(seen), on_out ? r.out_masked : r.err_masked);
            EXPECT_EQ(res.status, r.status);
        }
    }
}

} // namespace

// The rows received so far are shown while the daemon holds back the
// rest: the peer sends one row and waits until the row is seen (or until
// the client's reply wait has run out and it has ended, which is the
// fault).
TEST(output_while_waiting_test, row_shown_before_the_daemon_goes_on)
{
    const std::string row = "2:5020/1                      1          2          3 ...........\n";
    pty tty;
    ASSERT_TRUE(open_pty(&tty));
    peer p;
    p.script = login_then({receive(),
                           send_reply(0, bytes("\x01") + texts({"2:5020/1", "1", "2", "3", "0"})),
                           stall(30000), send_reply(0, bytes("\0"))});
    ASSERT_TRUE(start_peer(&p));
    run_options opt;
    opt.stdout_fd = tty.slave;
    child c = spawn_tcmd({"-a", "127.0.0.1", "-P", std::to_string(p.port), "-o"}, &p, opt);
    std::string seen;
    bool shown = wait_for_text(tty, "2:5020/1", &seen, 20000);
    p.stop = true; // ends the stall: the end of the listing goes out
    run_result res = finish_tcmd(c);
    finish_peer(&p);
    drain(tty, &seen, 200);
    close_pty(&tty);
    EXPECT_TRUE(shown);
    EXPECT_EQ(lines_of(seen), header + row);
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(res.status, 0);
}
