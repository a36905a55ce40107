// SPDX-License-Identifier: BSD-2-Clause
// What reaches the standard descriptors: closed ones, outputs that fail,
// and daemon texts on a terminal.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness.h"
#include "tests/pty.h"

namespace {

// A listing of count entries, then (unless cut) the end reply, as one
// stream.
std::string listing(int count, bool cut = false)
{
    std::string stream;
    for (int i = 1; i <= count; i++)
        stream += frame_of(bytes("\0\0\0\x01") +
                           texts({"2:5020/" + std::to_string(i), "1", "2", "3", "4"}));
    return cut ? stream : stream + frame_of(bytes("\0\0\0\0"));
}

// What tcmd prints for listing(count) into a file or a pipe.
std::string listed(int count)
{
    std::string out = listing_header;
    for (int i = 1; i <= count; i++) {
        std::string name = "2:5020/" + std::to_string(i);
        out += name + std::string(30 - name.size(), ' ') + "1          2          3 ..D........\n";
    }
    return out;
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
        {"stdout closed: the listing is reported lost", no_out, {"-o"},
         {receive(), send_raw(listing(3))}, {bytes("\0\0K")},
         "can't write output: Bad file descriptor.\n", 1},
        {"stdout closed: a run that prints nothing succeeds", no_out, {"-Q"},
         {receive(), send_reply(0)}, {bytes("\0\0I")}, "", 0},
        {"stdout closed: a refusal is told on stderr alone", no_out, {"-f", "1:2/3"},
         {receive(), send_reply(3, "busy")}, {bytes("\0\0H1:2/3\0")}, "busy.\n", 3},
        {"stderr closed: the daemon's text goes nowhere", no_err, {"-pc", "1:2/3", "1:2/4"},
         {receive(), send_reply(7, "busy"), receive(), send_reply(0)},
         {bytes("\0\0A1:2/3\0C\0\0\0"), bytes("\0\0A1:2/4\0C\0\0\0")}, "", 7},
        {"stdin closed: no password to read", no_in, {"-w", "-", "-Q"}, {}, {},
         "can't connect: password required.\n", 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        peer p;
        if (!r.answer.empty()) {
            p.script = login_then(r.answer);
        } else {
            p.script = {greet("0123456789")};
        }
        run_result res = run_against(&p, r.args, r.opt);
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(res.status, r.status);
        if (!r.answer.empty()) {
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
    int signal = 0; // the run ends by this signal, not with status 1
};

// Every request that prints on standard output.
struct printing_request {
    const char *name;
    std::vector<std::string> args;
    std::vector<peer_step> answer; // after the login; none: no connection
    size_t stream = 0;             // a stream the client must not read to its end
};

std::vector<printing_request> printing_requests()
{
    // The long listing is more than the socket buffers between the two ends
    // hold, so that the daemon gets all of it out only to a client that
    // reads on after its output has failed.
    const std::string long_listing = listing(200000);
    return {
        {"usage", {"-h"}, {}},
        {"version", {"-v"}, {}},
        {"node information", {"-f", "1:2/3"},
         {receive(), send_reply(0, texts({"1:2/3", "Station"}))}},
        {"short listing", {"-o"}, {receive(), send_raw(listing(3))}},
        {"long listing: stops at the first failed write", {"-o"},
         {receive(), send_raw(long_listing)}, long_listing.size()},
        // The rows are written before the wait for more: the run ends there,
        // with the write error and not the time-out.
        {"listing, then the daemon stalls", {"-o"},
         {receive(), send_raw(listing(10, true)), stall(30000)}},
        // Only the header is written before the wait for the first row.
        {"listing, the daemon stalls before any row", {"-o"}, {receive(), stall(30000)}},
    };
}

// Each request that prints, into each sink: lost output ends the run with
// status 1 and one line, never with a silent success; a pipe whose reader
// has gone ends it by SIGPIPE, quietly, as it ends any filter.
void expect_lost_output(const std::vector<sink> &sinks)
{
    for (const sink &s : sinks) {
        for (const printing_request &q : printing_requests()) {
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
                if (q.stream != 0) {
                    EXPECT_LT(p.sent, q.stream) << "the client read on after the failed write";
                }
            }
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, s.err);
            EXPECT_EQ(r.status, s.signal != 0 ? -1 : 1);
            EXPECT_EQ(r.signal, s.signal);
            // Not the reply wait's time-out, 5 s on.
            EXPECT_LT(r.seconds, 2.5) << "the run waited for the daemon after its output failed";
        }
    }
}

TEST(lost_output_test, full_disk_and_closed_pipe)
{
    int full = open("/dev/full", O_WRONLY);
    if (full < 0)
        GTEST_SKIP() << "no /dev/full";
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    close(pipe_fds[0]);
    expect_lost_output({
        {"full disk", full, "can't write output: No space left on device.\n"},
        {"closed pipe", pipe_fds[1], "", SIGPIPE},
    });
    close(full);
    close(pipe_fds[1]);
}

// The failed write itself ends the listing: a daemon that has more rows to
// come but is slow to send them must not hold the run up to its time-out.
TEST(lost_output_test, failed_write_ends_the_run_at_once)
{
    int full = open("/dev/full", O_WRONLY);
    if (full < 0)
        GTEST_SKIP() << "no /dev/full";
    // More rows than one output block holds, so that a write fails while
    // the listing is still coming; then no end reply, only a long silence.
    std::string rows = listing(2000);
    rows.resize(rows.size() - frame_of(bytes("\0\0\0\0")).size());
    peer p;
    p.script = login_then({receive(), send_raw(rows), stall(30000)});
    run_options opt;
    opt.stdout_fd = full;
    run_result r = run_against(&p, {"-o"}, opt);
    close(full);
    EXPECT_EQ(r.err, "can't write output: No space left on device.\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_LT(r.seconds, 2.5) << "the run waited for the daemon after its output failed";
}

#ifdef PR_SET_CHILD_SUBREAPER
// Runs tcmd (args) with standard output on a terminal that refuses its
// writes: with TOSTOP set, a background job whose process group is
// orphaned gets EIO for each write, where a job of a living shell would be
// stopped. The terminal's session leader stays while the job runs, so the
// terminal stays the job's; the job's parent leaves the session's
// processes before the job starts, which orphans its group, and this
// process, a subreaper, takes it in to wait for it.
run_result run_refused_by_terminal(const std::vector<std::string> &args, peer *p)
{
    run_result r;
    pty t;
    if (!open_pty(&t))
        return r;
    std::vector<std::string> words = tcmd_command(args);
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    int err_pipe[2], pid_pipe[2], hold[2];
    if (pipe(err_pipe) != 0 || pipe(pid_pipe) != 0 || pipe(hold) != 0)
        return r;
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    double start = harness_seconds();
    pid_t leader = fork();
    if (leader == 0) {
        // The session leader, in the foreground: stays until hold closes.
        close(hold[1]);
        setsid();
        ioctl(t.slave, TIOCSCTTY, 0);
        termios mode;
        tcgetattr(t.slave, &mode);
        mode.c_lflag |= TOSTOP;
        tcsetattr(t.slave, TCSANOW, &mode);
        pid_t middle = fork();
        if (middle == 0) {
            setpgid(0, 0); // the job's group, in the background
            pid_t parent = getpid();
            pid_t job = fork();
            if (job == 0) {
                while (getppid() == parent) // orphaned once its parent has gone
                    usleep(1000);
                dup2(t.slave, STDOUT_FILENO);
                dup2(err_pipe[1], STDERR_FILENO);
                close(err_pipe[0]);
                close(err_pipe[1]);
                close(t.master);
                close(t.slave);
                close(hold[0]);
                execv(argv[0], argv.data());
                _exit(127);
            }
            (void)!write(pid_pipe[1], &job, sizeof job);
            _exit(0);
        }
        close(err_pipe[1]); // the job's alone, so that its end is seen
        waitpid(middle, nullptr, 0);
        char c;
        (void)!read(hold[0], &c, 1);
        _exit(0);
    }
    close(hold[0]);
    pid_t job = -1;
    close(pid_pipe[1]);
    (void)!read(pid_pipe[0], &job, sizeof job);
    close(pid_pipe[0]);
    if (p != nullptr)
        p->client_pid = job;
    close(err_pipe[1]);
    char buf[512];
    ssize_t n = 1;
    pollfd pf = {err_pipe[0], POLLIN, 0};
    while (n > 0 && poll(&pf, 1, 30000) > 0 && (n = read(err_pipe[0], buf, sizeof buf)) > 0)
        r.err.append(buf, static_cast<size_t>(n));
    if (n > 0 && job > 0) // a run that hangs is ended rather than waited for
        kill(job, SIGKILL);
    close(err_pipe[0]);
    int ws = 0;
    if (job > 0 && waitpid(job, &ws, 0) == job && WIFEXITED(ws))
        r.status = WEXITSTATUS(ws);
    r.seconds = harness_seconds() - start;
    close(hold[1]);
    waitpid(leader, nullptr, 0);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    close_pty(&t);
    return r;
}

// A terminal that refuses the listing's header ends the run at once, as a
// file that refuses it does: the run does not wait on for rows nobody can
// read, up to the daemon's time-out.
TEST(lost_output_test, header_refused_by_a_terminal_ends_the_run_at_once)
{
    peer p;
    p.script = login_then({receive(), stall(30000)});
    ASSERT_TRUE(start_peer(&p));
    run_result r =
        run_refused_by_terminal({"-a", "127.0.0.1", "-P", std::to_string(p.port), "-o"}, &p);
    p.stop = true;
    finish_peer(&p);
    EXPECT_EQ(r.err, "can't write output: Input/output error.\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_LT(r.seconds, 2.5) << "the run waited for the daemon after its output failed";
}
#endif

// What the parent may have done to SIGPIPE before starting tcmd.
enum class pipe_signal { default_action, ignored, blocked };

// spawn_tcmd, the child starting with SIGPIPE as parent leaves it.
child spawn_with(pipe_signal parent, const std::vector<std::string> &args, peer *p,
                 const run_options &opt)
{
    struct sigaction sa = {}, old_action;
    sa.sa_handler = parent == pipe_signal::ignored ? SIG_IGN : SIG_DFL;
    sigaction(SIGPIPE, &sa, &old_action);
    sigset_t set, old_mask;
    sigemptyset(&set);
    if (parent == pipe_signal::blocked)
        sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, &old_mask); // the child inherits this thread's mask
    child c = spawn_tcmd(args, p, opt);
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    sigaction(SIGPIPE, &old_action, nullptr);
    return c;
}

// Reads from fd until a whole line has come or it ends.
std::string first_line(int fd)
{
    std::string got;
    char c;
    while (got.find('\n') == std::string::npos && read(fd, &c, 1) == 1)
        got += c;
    return got;
}

// tcmd -o | head -1, tcmd -o | grep -q: the reader takes what it wants and
// goes. The run then ends by SIGPIPE with nothing on standard error, as
// the shell expects of a filter, whatever the parent did to SIGPIPE and
// wherever the next write comes (a full block, the flush before a wait or
// a diagnostic, the end).
TEST(closed_pipe_test, reader_that_goes_ends_the_run_quietly)
{
    const std::string long_listing = listing(200000);
    struct row {
        const char *name;
        std::vector<std::string> args;
        std::vector<peer_step> answer; // after the login; none: no connection
        bool reads_first_line;         // else the reader has gone before tcmd starts
    } rows[] = {
        {"head -1 of a long queue", {"-o"}, {receive(), send_raw(long_listing)}, true},
        // The rows come once the reader has gone (the peer's stall ends then).
        {"head -1 of a short queue", {"-o"}, {receive(), stall(30000), send_raw(listing(3))},
         true},
        {"gone before the end", {"-f", "1:2/3"},
         {receive(), send_reply(0, texts({"1:2/3", "Station"}))}, false},
        {"gone before a wait", {"-o"}, {receive(), send_raw(listing(10, true)), stall(30000)},
         false},
        {"gone before a diagnostic", {"-o"},
         {receive(), send_raw(listing(2, true) + frame_of(reply_body(0, 3, "busy")))}, false},
        {"gone before the usage text", {"-h"}, {}, false},
        {"gone before the version banner", {"-v"}, {}, false},
    };
    for (pipe_signal parent :
         {pipe_signal::default_action, pipe_signal::ignored, pipe_signal::blocked}) {
        SCOPED_TRACE(parent == pipe_signal::default_action ? "SIGPIPE default"
                     : parent == pipe_signal::ignored      ? "SIGPIPE ignored"
                                                           : "SIGPIPE blocked");
        for (const row &r : rows) {
            SCOPED_TRACE(r.name);
            int fds[2];
            ASSERT_EQ(pipe(fds), 0);
            fcntl(fds[0], F_SETFD, FD_CLOEXEC);
            fcntl(fds[1], F_SETFD, FD_CLOEXEC);
            if (!r.reads_first_line) {
                close(fds[0]);
                fds[0] = -1;
            }
            peer p;
            std::vector<std::string> args = r.args;
            if (!r.answer.empty()) {
                p.script = login_then(r.answer);
                ASSERT_TRUE(start_peer(&p));
                args.insert(args.begin(), {"-a", "127.0.0.1", "-P", std::to_string(p.port)});
            }
            run_options opt;
            opt.stdout_fd = fds[1];
            child c = spawn_with(parent, args, r.answer.empty() ? nullptr : &p, opt);
            close(fds[1]);
            if (fds[0] >= 0) {
                EXPECT_EQ(first_line(fds[0]), listing_header.substr(0, listing_header.find('\n') + 1));
                close(fds[0]);
                p.stop = true;
            }
            run_result res = finish_tcmd(c);
            if (!r.answer.empty()) {
                finish_peer(&p);
                if (r.reads_first_line) {
                    EXPECT_LT(p.sent, long_listing.size()) << "read on after the reader went";
                }
            }
            EXPECT_EQ(res.err, "");
            EXPECT_EQ(res.status, -1);
            EXPECT_EQ(res.signal, SIGPIPE);
            EXPECT_LT(res.seconds, 2.5) << "the run went on after its reader had gone";
        }
    }
}

// A standard output closed at start is output that cannot be delivered,
// said at the first write (the runs that print nothing are above).
TEST(std_descriptors_test, closed_stdout_reports_every_lost_output)
{
    expect_lost_output({{"closed at start", closed_fd, "can't write output: Bad file descriptor.\n"}});
}

// A daemon text meant to drive a terminal: clear the screen, set the
// title, ring the bell, return and start new lines, and a C1 control.
const std::string hostile = "a\x1b[2Jb\x1b]0;t\x07" "c\rd\ne\x7f" "f\xe0\x9b";

// Every output: the C0 controls and DEL as '?', the bytes from 0x80 up as
// they came.
std::string shown_anywhere(const std::string &raw)
{
    std::string s = raw;
    for (char &c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return s;
}

// A terminal in the "C" locale: the C1 controls 0x80-0x9F as '?' too.
std::string shown_on_terminal(const std::string &raw)
{
    std::string s = shown_anywhere(raw);
    for (char &c : s)
        if (static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) < 0xa0)
            c = '?';
    return s;
}

TEST(terminal_text_test, daemon_texts_cannot_drive_a_terminal)
{
    // The "C" locale's rule, under which 0xE0 stays; the UTF-8 rule has
    // tests of its own (terminal_e2e_test.cc).
    setenv("LC_ALL", "C", 1);
    const std::string masked = shown_on_terminal(hostile);
    const std::string piped = shown_anywhere(hostile);
    struct row {
        const char *name;
        std::vector<std::string> args;
        std::vector<peer_step> answer;
        std::string out_piped, out_masked; // stdout into a pipe, on a terminal
        std::string err_piped, err_masked; // stderr likewise
        int status;
    } rows[] = {
        {"node information", {"-f", "1:2/3"},
         {receive(), send_reply(0, texts({"1:2/3", hostile, "P", "S", "N", "XA", "9600"}))},
         "Address: 1:2/3\nStation: " + piped + "\n  Place: P\n  Sysop: S\n  Phone: N\n"
                                                "  Flags: XA\n  Speed: 9600\n",
         "Address: 1:2/3\nStation: " + masked + "\n  Place: P\n  Sysop: S\n  Phone: N\n"
                                                "  Flags: XA\n  Speed: 9600\n",
         "", "", 0},
        {"queue row", {"-o"},
         {receive(), send_reply(0, bytes("\x01") + texts({hostile, "1", "2", "3", "0"})),
          send_reply(0, bytes("\0"))},
         listing_header + piped + "          1          2          3 ...........\n",
         listing_header + masked + "          1          2          3 ...........\n", "", "", 0},
        {"refusal text", {"-Q"}, {receive(), send_reply(3, hostile)}, "", "",
         piped + ".\n", masked + ".\n", 3},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        {
            SCOPED_TRACE("into pipes");
            peer p;
            p.script = login_then(r.answer);
            run_result res = run_against(&p, r.args);
            EXPECT_EQ(res.out, r.out_piped);
            EXPECT_EQ(res.err, r.err_piped);
            EXPECT_EQ(res.status, r.status);
        }
        for (bool on_out : {true, false}) {
            SCOPED_TRACE(on_out ? "stdout on a terminal" : "stderr on a terminal");
            std::string shown;
            run_result res = run_on_terminal(r.answer, r.args, on_out, &shown);
            EXPECT_EQ(on_out ? res.err : res.out, on_out ? r.err_piped : r.out_piped);
            EXPECT_EQ(shown, on_out ? r.out_masked : r.err_masked);
            EXPECT_EQ(res.status, r.status);
        }
    }
}

// A daemon text with a line end in it cannot forge a row or a line of its
// own, into a pipe or a file: the Mail text "1\n9:9/9 ..." stays inside
// the row of 1:2/3, and a refusal's text inside its one line.
TEST(terminal_text_test, a_text_cannot_forge_a_line)
{
    const std::string forged = "9:9/9                      1          2          3 ...........";
    char line[300];
    std::snprintf(line, sizeof line, "%-20s %10s %10s %10s %11s\n", "1:2/3",
                  ("1?" + forged).c_str(), "2", "3", "...........");
    struct row {
        const char *name;
        std::vector<std::string> args;
        std::vector<peer_step> answer;
        std::string out, err;
        int status;
    } rows[] = {
        {"queue row", {"-o"},
         {receive(), send_reply(0, bytes("\x01") + texts({"1:2/3", "1\n" + forged, "2", "3", "0"})),
          send_reply(0, bytes("\0"))},
         listing_header + line, "", 0},
        {"refusal text", {"-Q"}, {receive(), send_reply(3, "no\r\n9:9/9: ok")}, "",
         "no??9:9/9: ok.\n", 3},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        for (bool to_file : {false, true}) {
            SCOPED_TRACE(to_file ? "into a file" : "into a pipe");
            char path[] = "/tmp/tcmd-output-XXXXXX";
            int fd = to_file ? mkstemp(path) : -1;
            if (to_file) {
                ASSERT_GE(fd, 0);
                unlink(path);
            }
            run_options opt;
            opt.stdout_fd = fd;
            peer p;
            p.script = login_then(r.answer);
            run_result res = run_against(&p, r.args, opt);
            if (to_file) {
                char buf[4096];
                ssize_t n = pread(fd, buf, sizeof buf, 0);
                res.out.assign(buf, n > 0 ? static_cast<size_t>(n) : 0);
                close(fd);
            }
            EXPECT_EQ(res.out, r.out);
            EXPECT_EQ(res.err, r.err);
            EXPECT_EQ(res.status, r.status);
            EXPECT_EQ(res.out.find("\n9:9/9"), std::string::npos);
        }
    }
}

// The listing of one row whose end the daemon holds back until told.
const std::string one_row = "2:5020/1                      1          2          3 ...........\n";

std::vector<peer_step> one_row_then_stall(size_t end_bytes_first = 0)
{
    const std::string end = frame_of(reply_body(0, 0, bytes("\0")));
    return login_then({receive(),
                       send_reply(0, bytes("\x01") + texts({"2:5020/1", "1", "2", "3", "0"})),
                       send_raw(end.substr(0, end_bytes_first)), stall(30000),
                       send_raw(end.substr(end_bytes_first))});
}

child spawn_listing(peer *p, const run_options &opt)
{
    return spawn_tcmd({"-a", "127.0.0.1", "-P", std::to_string(p->port), "-o"}, p, opt);
}

// The rows received so far reach a terminal or a pipe while the daemon
// holds back the rest: the peer sends one row and waits until the row is
// seen (or until the client's reply wait has run out and it has ended,
// which is the fault).
TEST(output_while_waiting_test, row_shown_before_the_daemon_goes_on)
{
    struct row {
        const char *name;
        bool terminal;
        size_t end_bytes_first; // of the end reply, sent with the row
    } rows[] = {
        {"terminal", true, 0},
        {"pipe", false, 0},
        {"pipe, the next frame begun", false, 3},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const bool terminal = r.terminal;
        pty out; // for a pipe: master the reading end, slave the writing one
        if (terminal) {
            ASSERT_TRUE(open_pty(&out));
        } else {
            int fds[2];
            ASSERT_EQ(pipe(fds), 0);
            out.master = fds[0];
            out.slave = fds[1];
        }
        peer p;
        p.script = one_row_then_stall(r.end_bytes_first);
        ASSERT_TRUE(start_peer(&p));
        run_options opt;
        opt.stdout_fd = out.slave;
        child c = spawn_listing(&p, opt);
        if (!terminal) {
            close(out.slave); // the child's copy alone writes now
            out.slave = -1;
        }
        std::string seen;
        bool shown = wait_for_text(out, "2:5020/1", &seen, 20000);
        p.stop = true; // ends the stall: the end of the listing goes out
        run_result res = finish_tcmd(c);
        finish_peer(&p);
        drain(out, &seen, 200);
        close_pty(&out);
        EXPECT_TRUE(shown);
        EXPECT_EQ(lines_of(seen), listing_header + one_row);
        EXPECT_EQ(res.err, "");
        EXPECT_EQ(res.status, 0);
    }
}

// A run ended by a signal while it waits keeps the rows it had received:
// they are in the file, not in a block the signal threw away.
TEST(output_while_waiting_test, signal_during_the_wait_leaves_the_rows_in_the_file)
{
    char path[] = "/tmp/tcmd-output-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    unlink(path);
    peer p;
    p.script = one_row_then_stall();
    ASSERT_TRUE(start_peer(&p));
    run_options opt;
    opt.stdout_fd = fd;
    // The child gets the default action of SIGTERM, whatever this process
    // inherited.
    struct sigaction dfl = {}, old;
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGTERM, &dfl, &old);
    child c = spawn_listing(&p, opt);
    sigaction(SIGTERM, &old, nullptr);
    // The signal comes once the row is in the file, or after 4 s: before
    // the 5 s reply wait, which starts after the login, can have run out.
    const std::string expected = listing_header + one_row;
    auto in_file = [fd] {
        char buf[4096];
        ssize_t n = pread(fd, buf, sizeof buf, 0);
        return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
    };
    for (int i = 0; i < 400 && in_file() != expected; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(c.pid, SIGTERM);
    run_result res = finish_tcmd(c);
    finish_peer(&p);
    EXPECT_EQ(in_file(), expected);
    EXPECT_EQ(res.status, -1); // ended by the signal
    close(fd);
}

// Standard output and standard error on one pipe (2>&1): a diagnostic
// comes after the rows received before it, also when the rows and what
// ends them came in at once, with no wait between.
TEST(output_order_test, diagnostic_after_the_rows_before_it)
{
    const std::string rows = listed(2);
    struct row {
        const char *name;
        std::vector<peer_step> answer;
        std::string seen;
        int status;
    } cases[] = {
        {"a refusal", {receive(), send_raw(listing(2, true) + frame_of(reply_body(0, 3, "busy")))},
         rows + "busy.\n", 3},
        {"the connection lost", {receive(), send_raw(listing(2, true)), close_connection()},
         rows + "connection to server broken.\n", 1},
    };
    for (const row &r : cases) {
        SCOPED_TRACE(r.name);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        peer p;
        p.script = login_then(r.answer);
        run_options opt;
        opt.stdout_fd = fds[1];
        opt.stderr_fd = fds[1];
        run_result res = run_against(&p, {"-o"}, opt);
        close(fds[1]);
        std::string seen;
        char buf[4096];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
            seen.append(buf, static_cast<size_t>(n));
        close(fds[0]);
        EXPECT_EQ(seen, r.seen);
        EXPECT_EQ(res.status, r.status);
    }
}

// Fills a non-blocking pipe's writing end until it takes no more.
std::string fill_pipe(int fd)
{
    std::string filled;
    const std::string chunk(512, 'x');
    while (write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size()))
        filled += chunk;
    return filled;
}

// A pipe whose write end is non-blocking, both ends closed on exec.
void nonblocking_pipe(int fds[2])
{
    if (pipe(fds) != 0)
        std::abort();
    for (int i = 0; i < 2; i++)
        fcntl(fds[i], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
}

// Reads two pipes a little at a time, with pauses, after a head start for
// the writer, until both end; closes them.
void read_slowly(int out, int err, std::string got[2])
{
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    for (int open_fds = 2; open_fds > 0 && poll(fds, 2, 20000) > 0;) {
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                got[i].append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                open_fds--;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (const pollfd &f : fds)
        if (f.fd >= 0)
            close(f.fd);
}

// A parent may hand over its pipes in non-blocking mode: each write that
// would block is waited for, on standard output and standard error alike,
// and nothing is lost. The pipes start full and the reader is slow, so the
// first write to each meets a full pipe.
TEST(output_nonblocking_test, full_pipes_are_waited_for)
{
    const int entries = 20000;
    const std::string rows = listed(entries);
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "one pipe for both (2>&1)" : "a pipe each");
        int out[2], err[2];
        nonblocking_pipe(out);
        nonblocking_pipe(err);
        std::string filled_out = fill_pipe(out[1]);
        std::string filled_err = shared ? "" : fill_pipe(err[1]);
        peer p;
        p.script = login_then(
            {receive(), send_raw(listing(entries, true) + frame_of(reply_body(0, 3, "busy")))});
        ASSERT_TRUE(start_peer(&p));
        run_options opt;
        opt.stdout_fd = out[1];
        opt.stderr_fd = shared ? out[1] : err[1];
        child c = spawn_listing(&p, opt);
        close(out[1]);
        close(err[1]);
        std::string got[2];
        read_slowly(out[0], err[0], got);
        run_result res = finish_tcmd(c);
        finish_peer(&p);
        EXPECT_EQ(res.status, 3);
        // Compared by size first: a mismatch of megabytes prints nothing useful.
        const std::string want_out = filled_out + rows + (shared ? "busy.\n" : "");
        const std::string want_err = shared ? "" : filled_err + "busy.\n";
        EXPECT_EQ(got[0].size(), want_out.size());
        EXPECT_TRUE(got[0] == want_out);
        EXPECT_EQ(got[1], want_err);
    }
}

// The texts of tcmd's own, the usage text and the version banner, wait out
// a full non-blocking pipe as the listing does, on either output.
TEST(output_nonblocking_test, own_texts_wait_for_full_pipes)
{
    struct row {
        const char *name;
        std::vector<std::string> args;
        int status;
        bool on_stderr;
    } rows[] = {
        {"help", {"-h"}, 0, false},
        {"version", {"-v"}, 0, false},
        {"mistake", {"-y"}, 2, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        int out[2], err[2];
        nonblocking_pipe(out);
        nonblocking_pipe(err);
        std::string filled = fill_pipe(r.on_stderr ? err[1] : out[1]);
        run_options opt;
        opt.stdout_fd = out[1];
        opt.stderr_fd = err[1];
        child c = spawn_tcmd(r.args, nullptr, opt);
        close(out[1]);
        close(err[1]);
        std::string got[2];
        read_slowly(out[0], err[0], got);
        run_result res = finish_tcmd(c);
        EXPECT_EQ(res.status, r.status);
        const std::string &text = got[r.on_stderr ? 1 : 0];
        ASSERT_GT(text.size(), filled.size());
        EXPECT_EQ(text.substr(0, filled.size()), filled);
        std::string own = text.substr(filled.size());
        if (r.on_stderr)
            EXPECT_EQ(own, "tcmd: illegal option -- y.\n" + usage_text()) << own;
        else if (r.args[0] == "-h")
            EXPECT_EQ(own, usage_text());
        else
            EXPECT_EQ(own.rfind("tcmd v" TCMD_VERSION " [unknown]\n", 0), 0u) << own;
        EXPECT_EQ(got[r.on_stderr ? 0 : 1], "");
    }
}

} // namespace
