// SPDX-License-Identifier: BSD-2-Clause
// The password prompt, end to end through a pseudo-terminal: what it shows
// and reads, which terminal it asks on, what it leaves there, and how it
// stands up to job control, to the signals that end a run, and to the odd
// standard inputs.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness.h"
#include "tests/login_digest.h"
#include "tests/pty.h"
#include "tests/support.h"

namespace {

const std::string challenge = "challenge-bytes";

// Greeting, login accepted, the rescan request accepted.
std::vector<peer_step> challenge_then_rescan()
{
    return {greet(challenge), receive(), send_reply(0), receive(), send_reply(0)};
}

// The digest of the login the peer received, in hex; "" when none came.
std::string login_digest_of(const peer &p)
{
    if (p.received.empty() || p.received[0].size() != 31)
        return "";
    return to_hex(p.received[0].substr(4, 16));
}

// What a run keyed with "typed secret" sends, in hex.
std::string typed_digest()
{
    return to_hex(expected_digest("typed secret", challenge));
}

bool flag(const termios &m, tcflag_t lflag)
{
    return (m.c_lflag & lflag) != 0;
}

// The mode a line is typed in at the prompt: whole lines, Enter's CR read
// as a line end, no echo.
bool quiet_lines(const termios &m)
{
    return !flag(m, ECHO) && flag(m, ICANON) && (m.c_iflag & ICRNL) != 0;
}

bool same_mode(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Waits until the prompt has the terminal reading quiet lines.
bool wait_for_quiet(const pty &t, int ms)
{
    termios m;
    for (int waited = 0; waited < ms; waited += 10) {
        if (terminal_mode(t, &m) && quiet_lines(m))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// One run of tcmd with a pseudo-terminal as its controlling terminal.
struct terminal_run {
    run_result res;
    std::string screen;        // everything the terminal showed
    bool prompted = false;     // "password: " appeared
    bool echo_at_prompt = true;
    bool echo_after = false;   // once tcmd had ended
    bool echonl_after = false;
    bool put_back = false;     // the terminal's mode then is the one it started in
    std::string left;          // what a shell would read of the keys typed
};

// How the terminal and the caller stand when tcmd starts.
struct terminal_setup {
    std::vector<std::string> first_keys; // typed one after another a moment
                                         // before the keys
    std::vector<int> ignore; // signals tcmd inherits ignored (nohup, a background job)
    bool echonl = false;     // the terminal echoes NL even with echo off
    void (*mode)(termios *) = nullptr; // changes the terminal's mode before the start
};

// Runs tcmd with args against p. When expect_prompt, waits for the prompt,
// then sends sig when it is not 0, and types keys.
terminal_run prompt_on_terminal(peer *p, const std::vector<std::string> &args, bool expect_prompt,
                                const std::string &keys, int sig = 0,
                                const terminal_setup &setup = terminal_setup())
{
    terminal_run t;
    pty tty;
    if (!open_pty(&tty) || !start_peer(p)) {
        ADD_FAILURE() << "no pseudo-terminal or no port";
        return t;
    }
    termios before;
    tcgetattr(tty.slave, &before);
    if (setup.echonl)
        before.c_lflag |= ECHONL;
    if (setup.mode != nullptr)
        setup.mode(&before);
    tcsetattr(tty.slave, TCSANOW, &before);
    tcgetattr(tty.slave, &before); // as the terminal took it
    std::vector<std::string> full = {"-a", "127.0.0.1", "-P", std::to_string(p->port)};
    full.insert(full.end(), args.begin(), args.end());
    run_options opt;
    opt.stdin_fd = tty.slave;
    opt.new_session = true;
    // tcmd keeps a signal ignored that it inherits ignored (as a background
    // job of a shell does SIGINT), so the child gets the default actions,
    // but for those the setup ignores.
    std::vector<int> sigs = {SIGINT, SIGTERM, SIGHUP};
    sigs.insert(sigs.end(), setup.ignore.begin(), setup.ignore.end());
    std::vector<struct sigaction> old(sigs.size());
    for (size_t i = 0; i < sigs.size(); i++) {
        struct sigaction sa = {};
        sa.sa_handler = i < 3 ? SIG_DFL : SIG_IGN;
        sigaction(sigs[i], &sa, &old[i]);
    }
    child c = spawn_tcmd(full, p, opt);
    for (size_t i = sigs.size(); i-- > 0;)
        sigaction(sigs[i], &old[i], nullptr);
    if (expect_prompt) {
        t.prompted = wait_for_text(tty, "password: ", &t.screen, 20000);
        if (t.prompted) {
            t.echo_at_prompt = echo_on(tty);
            for (const std::string &first : setup.first_keys) {
                type_keys(tty, first);
                drain(tty, &t.screen, 300);
            }
            if (sig != 0)
                kill(c.pid, sig);
            type_keys(tty, keys);
        } else {
            kill(c.pid, SIGKILL); // it would wait at the prompt for ever
        }
    }
    t.res = finish_tcmd(c);
    drain(tty, &t.screen, 100);
    t.echo_after = echo_on(tty);
    termios tm;
    t.echonl_after = tcgetattr(tty.master, &tm) == 0 && (tm.c_lflag & ECHONL) != 0;
    t.put_back = tcgetattr(tty.master, &tm) == 0 && same_mode(tm, before);
    t.left = left_for_the_shell(tty, 100);
    finish_peer(p);
    close_pty(&tty);
    return t;
}

TEST(prompt_test, typed_password_is_not_echoed_and_keys_the_digest)
{
    // Up to 1023 characters are kept; the rest of a longer line is dropped.
    const std::string long_line(1100, 'z');
    struct row {
        const char *name;
        std::string keys;
        bool logs_in;
        std::string password;
        bool echonl = false;
    } rows[] = {
        {"password", "typed secret\n", true, "typed secret"},
        {"a lone hyphen typed", "-\n", true, "-"},
        {"longer than kept", long_line + "\n", true, long_line.substr(0, 1023)},
        {"empty answer", "\n", false, ""},
        {"end of input at once", "\x04", false, ""},
        // Its echoed NL would double the line end the prompt writes.
        {"terminal echoing NL", "typed secret\n", true, "typed secret", true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        peer p;
        p.script = challenge_then_rescan();
        terminal_setup setup;
        setup.echonl = r.echonl;
        terminal_run t = prompt_on_terminal(&p, {"-w", "-", "-Q"}, true, r.keys, 0, setup);
        ASSERT_TRUE(t.prompted) << t.screen;
        EXPECT_FALSE(t.echo_at_prompt);
        EXPECT_TRUE(t.echo_after);
        EXPECT_EQ(t.echonl_after, r.echonl);
        // The prompt, then the line end that the user's Enter did not show.
        EXPECT_TRUE(t.screen == "password: \r\n" || t.screen == "password: \n") << t.screen;
        if (r.logs_in) {
            EXPECT_EQ(t.res.err, "");
            EXPECT_EQ(t.res.status, 0);
            ASSERT_EQ(p.received.size(), 2u);
            EXPECT_EQ(login_digest(p.received[0]), expected_digest(r.password, challenge));
        } else {
            EXPECT_EQ(t.res.err, "can't connect: password required.\n");
            EXPECT_EQ(t.res.status, 1);
            EXPECT_TRUE(p.received.empty());
        }
    }
}

// Ended at the prompt, tcmd leaves the terminal as it found it, and
// nothing of what was typed for the shell to read as its next command.
TEST(prompt_test, signal_at_the_prompt_restores_echo)
{
    struct row {
        const char *name;
        std::string keys;
        int sig;
    } rows[] = {
        {"ctrl-c", "\x03", 0},
        {"SIGTERM", "", SIGTERM},
        {"SIGHUP", "", SIGHUP},
        {"SIGALRM", "", SIGALRM},
        {"SIGUSR1", "", SIGUSR1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        peer p;
        p.script = challenge_then_rescan();
        terminal_setup setup;
        setup.first_keys = {"part of it"};
        terminal_run t = prompt_on_terminal(&p, {"-w", "-", "-Q"}, true, r.keys, r.sig, setup);
        ASSERT_TRUE(t.prompted) << t.screen;
        EXPECT_FALSE(t.echo_at_prompt);
        EXPECT_EQ(t.res.status, -1); // ended by the signal
        EXPECT_TRUE(t.echo_after);
        EXPECT_TRUE(t.put_back);
        EXPECT_EQ(t.left, "");
        EXPECT_TRUE(p.received.empty());
    }
}

// A signal the caller ignores (nohup's SIGHUP, a background job's SIGINT)
// stays ignored at the prompt: no handler, echo stays off, the line is read.
TEST(prompt_test, signal_the_caller_ignores_stays_ignored_at_the_prompt)
{
    for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGALRM, SIGUSR1}) {
        SCOPED_TRACE(strsignal(sig));
        peer p;
        p.script = challenge_then_rescan();
        terminal_setup setup;
        setup.ignore = {sig};
        terminal_run t = prompt_on_terminal(&p, {"-w", "-", "-Q"}, true, "typed secret\n", sig, setup);
        ASSERT_TRUE(t.prompted) << t.screen;
        EXPECT_FALSE(t.echo_at_prompt);
        EXPECT_EQ(t.screen, "password: \r\n");
        EXPECT_EQ(t.res.status, 0);
        EXPECT_TRUE(t.echo_after);
        ASSERT_EQ(p.received.size(), 2u);
        EXPECT_EQ(login_digest(p.received[0]), expected_digest("typed secret", challenge));
    }
}

// Ctrl-Z hands the terminal back with echo on and quiets it again on the
// way back. Here tcmd leads a session of its own, where a stop is not taken,
// so the program goes straight on: the prompt must still read the line
// without echo, and asks for it again whole, what was read of it before
// (handed over by end-of-file) gone.
TEST(prompt_test, suspend_key_at_the_prompt_keeps_the_line_quiet)
{
    peer p;
    p.script = challenge_then_rescan();
    terminal_setup setup;
    setup.first_keys = {"wrong\x04", "\x1a"};
    terminal_run t = prompt_on_terminal(&p, {"-w", "-", "-Q"}, true, "typed secret\n", 0, setup);
    ASSERT_TRUE(t.prompted) << t.screen;
    EXPECT_EQ(t.screen, "password: \r\npassword: \r\n");
    EXPECT_EQ(t.res.status, 0);
    EXPECT_TRUE(t.echo_after);
    ASSERT_EQ(p.received.size(), 2u);
    EXPECT_EQ(login_digest(p.received[0]), expected_digest("typed secret", challenge));
}

// A terminal that a program left in another mode (a full-screen program
// that crashed, say) reads the password as the usual one does: Enter ends
// it, Ctrl-C and Ctrl-D work, no key is changed, and the line end shows as
// one. The mode found is put back.
TEST(prompt_test, any_terminal_mode_reads_the_password_as_a_line)
{
    struct row {
        const char *name;
        void (*mode)(termios *);
        std::string keys;
        std::string password; // "": none is sent
        int signal = 0;       // the run ends by it
    } rows[] = {
        {"raw, Enter", [](termios *m) {
             m->c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON | BRKINT | ISTRIP | INLCR | IGNCR);
             m->c_oflag &= ~static_cast<tcflag_t>(OPOST);
             m->c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHOE | ECHOK);
             m->c_cc[VMIN] = 1;
             m->c_cc[VTIME] = 0;
         }, "typed secret\r", "typed secret"},
        {"raw, Ctrl-C", [](termios *m) {
             m->c_iflag &= ~static_cast<tcflag_t>(ICRNL);
             m->c_oflag &= ~static_cast<tcflag_t>(OPOST);
             m->c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | ECHO);
         }, "typed\x03", "", SIGINT},
        {"raw, Ctrl-D", [](termios *m) {
             m->c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | ECHO);
         }, "\x04", ""},
        {"-icrnl, Enter", [](termios *m) { m->c_iflag &= ~static_cast<tcflag_t>(ICRNL); },
         "typed secret\r", "typed secret"},
        {"-icanon min 5, the last four keys", [](termios *m) {
             m->c_lflag &= ~static_cast<tcflag_t>(ICANON);
             m->c_cc[VMIN] = 5;
         }, "typed secret\r", "typed secret"},
        {"igncr, Enter", [](termios *m) { m->c_iflag |= IGNCR; }, "typed secret\r",
         "typed secret"},
        {"inlcr, Ctrl-J", [](termios *m) { m->c_iflag |= INLCR; }, "typed secret\n",
         "typed secret"},
        {"istrip, a key of the eighth bit", [](termios *m) { m->c_iflag |= ISTRIP; },
         "typed s\xe9" "cret\r", "typed s\xe9" "cret"},
#ifdef IUCLC
        {"iuclc, capitals", [](termios *m) { m->c_iflag |= IUCLC; }, "Typed Secret\r",
         "Typed Secret"},
#endif
        {"-onlcr: the line end written as CR NL", [](termios *m) {
             m->c_oflag &= ~static_cast<tcflag_t>(ONLCR);
         }, "typed secret\r", "typed secret"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        peer p;
        p.script = challenge_then_rescan();
        terminal_setup setup;
        setup.mode = r.mode;
        terminal_run t = prompt_on_terminal(&p, {"-w", "-", "-Q"}, true, r.keys, 0, setup);
        ASSERT_TRUE(t.prompted) << t.screen;
        EXPECT_FALSE(t.echo_at_prompt);
        EXPECT_TRUE(t.put_back);
        EXPECT_EQ(t.screen, r.signal != 0 ? "password: " : "password: \r\n");
        EXPECT_EQ(t.left, "");
        EXPECT_EQ(t.res.signal, r.signal);
        if (!r.password.empty()) {
            EXPECT_EQ(t.res.err, "");
            EXPECT_EQ(t.res.status, 0);
            ASSERT_EQ(p.received.size(), 2u);
            EXPECT_EQ(login_digest(p.received[0]), expected_digest(r.password, challenge));
        } else {
            EXPECT_EQ(t.res.err, r.signal != 0 ? "" : "can't connect: password required.\n");
            EXPECT_TRUE(p.received.empty());
        }
    }
}

TEST(prompt_test, noauth_greeting_shows_no_prompt)
{
    peer p;
    p.script = noauth_login();
    p.script.push_back(receive());
    p.script.push_back(send_reply(0));
    terminal_run t = prompt_on_terminal(&p, {"-w", "-", "-Q"}, false, "");
    EXPECT_EQ(t.screen, "");
    EXPECT_EQ(t.res.err, "");
    EXPECT_EQ(t.res.status, 0);
    ASSERT_EQ(p.received.size(), 2u);
    EXPECT_EQ(login_digest(p.received[0]), std::string(16, '\0'));
}

// When standard input is not a terminal (a file, a pipe, /dev/null), the
// password is its first line, read with no prompt, also when a terminal
// is there to be asked; a CR LF line end goes whole.
TEST(prompt_test, password_is_read_from_stdin_when_that_is_not_a_terminal)
{
    enum source { file, fifo, dev_null };
    struct row {
        const char *name;
        source from;
        std::string input;
        bool logs_in;
        std::string password;
    } rows[] = {
        {"a file", file, "file secret\n", true, "file secret"},
        {"a pipe", fifo, "pipe secret\n", true, "pipe secret"},
        {"CR LF from a file", file, "dos secret\r\n", true, "dos secret"},
        {"CR LF from a pipe", fifo, "dos secret\r\nnext\r\n", true, "dos secret"},
        {"no line end", file, "file secret", true, "file secret"},
        {"only the first line", fifo, "first\nsecond\n", true, "first"},
        {"longer than kept", fifo, std::string(1100, 'y') + "\r\n", true, std::string(1023, 'y')},
        {"/dev/null", dev_null, "", false, ""},
        {"empty line", fifo, "\n", false, ""},
        {"empty CR LF line", file, "\r\n", false, ""},
        {"end of input", fifo, "", false, ""},
    };
    for (const row &r : rows) {
        for (bool terminal : {false, true}) {
            SCOPED_TRACE(std::string(r.name) + (terminal ? ", beside a terminal" : ", no terminal"));
            int in = -1;
            if (r.from == file) {
                char path[] = "/tmp/tcmd-password-XXXXXX";
                in = mkstemp(path);
                ASSERT_GE(in, 0);
                unlink(path);
                ASSERT_EQ(write(in, r.input.data(), r.input.size()), (ssize_t)r.input.size());
                ASSERT_EQ(lseek(in, 0, SEEK_SET), 0);
            } else if (r.from == fifo) {
                int fds[2];
                ASSERT_EQ(pipe(fds), 0);
                ASSERT_EQ(write(fds[1], r.input.data(), r.input.size()), (ssize_t)r.input.size());
                close(fds[1]);
                in = fds[0];
            } else {
                in = open("/dev/null", O_RDONLY);
                ASSERT_GE(in, 0);
            }
            peer p;
            p.script = challenge_then_rescan();
            run_result res;
            std::string screen;
            if (terminal) {
                pty tty;
                ASSERT_TRUE(open_pty(&tty));
                ASSERT_TRUE(start_peer(&p));
                run_options opt;
                opt.new_session = true;
                opt.stdin_fd = in;
                opt.terminal_fd = tty.slave;
                child c = spawn_tcmd(
                    {"-a", "127.0.0.1", "-P", std::to_string(p.port), "-w", "-", "-Q"}, &p, opt);
                // A prompt there would wait for ever: answer it, so that the
                // test fails at once.
                if (wait_for_text(tty, "password: ", &screen, 200))
                    type_keys(tty, "\n");
                res = finish_tcmd(c);
                drain(tty, &screen, 100);
                EXPECT_TRUE(echo_on(tty));
                finish_peer(&p);
                close_pty(&tty);
            } else {
                run_options opt;
                opt.new_session = true; // no controlling terminal
                opt.stdin_fd = in;
                res = run_against(&p, {"-w", "-", "-Q"}, opt);
            }
            close(in);
            EXPECT_EQ(screen, ""); // no prompt, nothing echoed
            EXPECT_EQ(res.out, "");
            if (r.logs_in) {
                EXPECT_EQ(res.err, "");
                EXPECT_EQ(res.status, 0);
                EXPECT_EQ(p.received.size(), 2u);
                std::string login = p.received.empty() ? std::string(31, '\0') : p.received[0];
                EXPECT_EQ(login_digest(login), expected_digest(r.password, challenge));
            } else {
                EXPECT_EQ(res.err, "can't connect: password required.\n");
                EXPECT_EQ(res.status, 1);
                EXPECT_TRUE(p.received.empty());
            }
        }
    }
}

// The way to run unattended: the password in a file only its owner reads.
// Nobody is there to be asked, so nothing is printed: a cron job mails
// whatever it prints.
TEST(prompt_test, password_file_on_stdin_is_read_without_a_prompt)
{
    char path[] = "/tmp/tcmd-password-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "file secret\n", 12), 12);
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    unlink(path);
    peer p;
    p.script = challenge_then_rescan();
    run_options opt;
    opt.new_session = true;
    opt.stdin_fd = fd;
    run_result res = run_against(&p, {"-w", "-", "-Q"}, opt);
    close(fd);
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.status, 0);
    ASSERT_EQ(p.received.size(), 2u);
    EXPECT_EQ(login_digest(p.received[0]), expected_digest("file secret", challenge));
}

// What a run shows while it waits for the login's reply: its signal
// sets from /proc, and the bytes still queued on its terminal.
struct reply_wait {
    std::string caught, ignored, blocked; // SigCgt, SigIgn, SigBlk
    int queued = -1;             // on the terminal's input; -1: no terminal
    bool came = false;           // the login came
};

// Runs tcmd with args against a peer that greets and then never answers;
// with keys, on a terminal that types them in one write at the prompt. It
// starts with blocked blocked.
reply_wait wait_for_reply(const std::vector<std::string> &args, const std::string &keys,
                          const std::vector<int> &blocked = {})
{
    reply_wait w;
    peer p;
    p.script = {greet(challenge)};
    std::atomic<bool> came{false};
    p.answer = [&](const std::string &) {
        came = true;
        return std::vector<std::string>();
    };
    pty tty;
    if (!start_peer(&p) || !open_pty(&tty)) {
        ADD_FAILURE() << "no port or no pseudo-terminal";
        return w;
    }
    std::vector<std::string> full = {"-a", "127.0.0.1", "-P", std::to_string(p.port)};
    full.insert(full.end(), args.begin(), args.end());
    run_options opt;
    opt.stdin_fd = tty.slave;
    opt.new_session = true;
    sigset_t block, old_mask;
    sigemptyset(&block);
    for (int sig : blocked)
        sigaddset(&block, sig);
    pthread_sigmask(SIG_BLOCK, &block, &old_mask); // the child's, from this thread's
    child c = spawn_tcmd(full, &p, opt);
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    if (!keys.empty()) {
        std::string screen;
        EXPECT_TRUE(wait_for_text(tty, "password: ", &screen, 20000)) << screen;
        EXPECT_TRUE(wait_for_quiet(tty, 5000));
        type_keys(tty, keys);
    }
    for (int i = 0; i < 2000 && !came; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    w.came = came;
    std::string status;
    int fd = open(("/proc/" + std::to_string(c.pid) + "/status").c_str(), O_RDONLY);
    char buf[512];
    ssize_t got;
    while (fd >= 0 && (got = read(fd, buf, sizeof buf)) > 0)
        status.append(buf, static_cast<size_t>(got));
    if (fd >= 0)
        close(fd);
    std::string *sets[] = {&w.caught, &w.ignored, &w.blocked};
    const char *keys_of_sets[] = {"SigCgt:", "SigIgn:", "SigBlk:"};
    for (int i = 0; i < 3; i++) {
        size_t at = status.find(keys_of_sets[i]);
        *sets[i] = at == std::string::npos ? "" : status.substr(at, status.find('\n', at) - at);
    }
    int n = -1;
    if (ioctl(tty.slave, FIONREAD, &n) == 0)
        w.queued = n;
    kill(c.pid, SIGKILL);
    finish_tcmd(c);
    finish_peer(&p);
    close_pty(&tty);
    return w;
}

// A second line typed in the same write as the password (typed twice, say)
// is dropped with the prompt, not left for the shell to run.
TEST(prompt_test, a_line_typed_after_the_password_is_dropped)
{
    reply_wait w = wait_for_reply({"-w", "-", "-Q"}, "typed secret\ntyped secret\n");
    ASSERT_TRUE(w.came);
    EXPECT_EQ(w.queued, 0);
}

// A stop the shell reported, with the mode the job left and the signal.
void expect_stop(job_shell *j, const char *what, termios *found, int *sig = nullptr)
{
    job_report r;
    ASSERT_TRUE(next_report(j, &r, 20000)) << what << ": not stopped";
    EXPECT_EQ(r.what, job_report::stopped) << what;
    *found = r.found;
    if (sig != nullptr)
        *sig = r.value;
}

// What the terminal shows of a prompt asked times times, the first time
// and again on a line of its own after each fg.
std::string prompts_shown(int times)
{
    std::string shown = "password: ";
    for (int i = 1; i < times; i++)
        shown += "\r\npassword: ";
    return shown;
}

// The end: the job exits 0, logged in with what was typed, nothing of it
// shown, and the terminal is as the shell had it. With times, the screen
// is the prompt asked that often and the line end after the password.
void expect_login(job_shell *j, peer *p, std::string *screen, int times = 0)
{
    job_report r;
    EXPECT_TRUE(next_report(j, &r, 10000)) << "still running";
    EXPECT_EQ(r.what, job_report::exited);
    EXPECT_EQ(r.value, 0);
    drain(j->tty, screen, 100);
    termios after;
    ASSERT_TRUE(terminal_mode(j->tty, &after));
    EXPECT_TRUE(same_mode(after, j->canonical)) << "the mode is not the one read last";
    finish_job_shell(j);
    finish_peer(p);
    EXPECT_EQ(screen->find("typed"), std::string::npos) << *screen;
    if (times > 0) {
        EXPECT_EQ(*screen, prompts_shown(times) + "\r\n");
    }
    EXPECT_EQ(login_digest_of(*p), typed_digest());
}

// tcmd -w - -Q & in an interactive shell, then fg: in the background the
// prompt changes nothing on the terminal (the shell's line-editing mode is
// on it) and waits; in the foreground it reads the mode afresh, so Enter
// ends the line. A parent that left the stop and the continue blocked
// changes nothing of that.
TEST(prompt_job_test, started_in_the_background_waits_for_fg)
{
    struct row {
        const char *name;
        std::vector<int> blocked;
    } rows[] = {
        {"the signals as a shell leaves them", {}},
        {"SIGTSTP and SIGCONT blocked by the parent", {SIGTSTP, SIGCONT}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        peer p;
        p.script = challenge_then_rescan();
        ASSERT_TRUE(start_peer(&p));
        job_shell j;
        j.blocked = r.blocked;
        ASSERT_TRUE(start_job_shell(&j, p.port, {"-w", "-", "-Q"}, true));
        termios found;
        expect_stop(&j, "in the background", &found);
        EXPECT_TRUE(same_mode(found, j.editing)) << "changed the terminal from the background";
        std::string screen;
        drain(j.tty, &screen, 200);
        EXPECT_EQ(screen, "") << "prompted from the background";
        ASSERT_TRUE(job_command(&j, 'f'));
        EXPECT_TRUE(wait_for_text(j.tty, "password: ", &screen, 20000)) << screen;
        EXPECT_TRUE(wait_for_quiet(j.tty, 5000));
        type_keys(j.tty, "typed secret\r"); // Enter
        expect_login(&j, &p, &screen, 1);
    }
}

// In the background with SIGTTIN ignored nothing can stop the job for the
// shell's fg, so the prompt cannot wait for the terminal: it fails at
// once, logs nothing in, and leaves the terminal alone. Given 3 s, so that
// a prompt that keeps trying fails here, not at the suite's time-out.
TEST(prompt_job_test, background_with_sigttin_ignored_fails_at_once)
{
    peer p;
    p.script = {greet(challenge)};
    ASSERT_TRUE(start_peer(&p));
    job_shell j;
    j.ignored = {SIGTTIN};
    ASSERT_TRUE(start_job_shell(&j, p.port, {"-w", "-", "-Q"}, true));
    job_report r;
    bool ended = next_report(&j, &r, 3000);
    EXPECT_TRUE(ended) << "still running";
    if (ended) {
        EXPECT_EQ(r.what, job_report::exited);
        EXPECT_EQ(r.value, 1);
    }
    // The shell keeps its end of the job's output open: what came is read
    // as far as it goes.
    std::string err;
    pollfd pf = {j.out, POLLIN, 0};
    char buf[256];
    ssize_t n;
    while (poll(&pf, 1, 200) == 1 && (n = read(j.out, buf, sizeof buf)) > 0)
        err.append(buf, static_cast<size_t>(n));
    std::string screen;
    drain(j.tty, &screen, 100);
    termios after;
    ASSERT_TRUE(terminal_mode(j.tty, &after));
    finish_job_shell(&j);
    finish_peer(&p);
    EXPECT_EQ(err, "getpass() error: Input/output error.\n");
    EXPECT_EQ(screen, "") << "prompted from the background";
    EXPECT_TRUE(same_mode(after, j.editing)) << "changed the terminal from the background";
    EXPECT_TRUE(p.received.empty()) << "logged in";
}

// Ctrl-Z at the prompt, once or more: each stop gives the shell its
// terminal back with echo on, each fg turns echo off again and asks once
// more; continued in the background (bg), the prompt stops again and
// changes nothing.
TEST(prompt_job_test, each_stop_gives_the_terminal_back_each_fg_quiets_it)
{
    struct row {
        const char *name;
        std::vector<char> commands; // after each Ctrl-Z
    } rows[] = {
        {"once fg", {'f'}},
        {"twice fg", {'f', 'f'}},
        {"bg, then fg", {'b', 'f'}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        peer p;
        p.script = challenge_then_rescan();
        ASSERT_TRUE(start_peer(&p));
        job_shell j;
        ASSERT_TRUE(start_job_shell(&j, p.port, {"-w", "-", "-Q"}, false));
        std::string screen;
        EXPECT_TRUE(wait_for_text(j.tty, "password: ", &screen, 20000)) << screen;
        EXPECT_TRUE(wait_for_quiet(j.tty, 5000));
        bool stopped = false;
        int times = 1;
        for (char command : r.commands) {
            if (!stopped) {
                type_keys(j.tty, "\x1a");
                termios found;
                expect_stop(&j, "Ctrl-Z", &found);
                EXPECT_TRUE(flag(found, ECHO)) << "stopped with echo off";
            }
            ASSERT_TRUE(job_command(&j, command));
            stopped = command == 'b';
            if (stopped) {
                termios found;
                expect_stop(&j, "continued in the background", &found);
                EXPECT_TRUE(same_mode(found, j.editing)) << "changed the terminal from the background";
                drain(j.tty, &screen, 100);
                EXPECT_EQ(screen, prompts_shown(times)) << "wrote from the background";
            } else {
                times++;
                EXPECT_TRUE(wait_for_text(j.tty, prompts_shown(times), &screen, 20000)) << screen;
                EXPECT_TRUE(wait_for_quiet(j.tty, 5000)) << "echo stays on after fg";
            }
        }
        type_keys(j.tty, "typed secret\n");
        expect_login(&j, &p, &screen, times);
    }
}

// Each stop the prompt catches, sent from outside, where the terminal
// drops nothing by itself: the shell that gets the terminal reads nothing
// of what was typed, and after fg the password is typed again whole, what
// was read of it before (handed over by end-of-file) gone.
TEST(prompt_job_test, a_stop_leaves_nothing_typed_for_the_shell)
{
    for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        SCOPED_TRACE(strsignal(sig));
        peer p;
        p.script = challenge_then_rescan();
        ASSERT_TRUE(start_peer(&p));
        job_shell j;
        ASSERT_TRUE(start_job_shell(&j, p.port, {"-w", "-", "-Q"}, false));
        std::string screen;
        EXPECT_TRUE(wait_for_text(j.tty, "password: ", &screen, 20000)) << screen;
        EXPECT_TRUE(wait_for_quiet(j.tty, 5000));
        // A moment for the terminal to take each, and the prompt the first.
        type_keys(j.tty, "wrong\x04");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        type_keys(j.tty, "part");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(-j.job, sig);
        termios found;
        int stop = 0;
        expect_stop(&j, "stopped", &found, &stop);
        EXPECT_EQ(stop, sig);
        EXPECT_TRUE(flag(found, ECHO)) << "stopped with echo off";
        EXPECT_EQ(left_for_the_shell(j.tty, 200), "");
        ASSERT_TRUE(job_command(&j, 'f'));
        EXPECT_TRUE(wait_for_text(j.tty, prompts_shown(2), &screen, 20000)) << screen;
        EXPECT_TRUE(wait_for_quiet(j.tty, 5000));
        type_keys(j.tty, "typed secret\n");
        expect_login(&j, &p, &screen, 2);
    }
}

// Stopped by SIGSTOP, which cannot be caught, the prompt leaves echo off.
// At fg a terminal just as the prompt left it is taken as its own, and the
// mode read first is put back at the end; one changed meanwhile, if only
// in a control character, is the mode read last and the one put back.
// After Ctrl-Z the shell's mode is read again, a new kill character too.
TEST(prompt_job_test, a_mode_changed_while_stopped_is_the_one_put_back)
{
    struct row {
        const char *name;
        bool ctrl_z;       // else SIGSTOP
        bool changed_kill; // the shell changes VKILL before fg
    } rows[] = {
        {"SIGSTOP, the terminal left as it was", false, false},
        {"SIGSTOP, only the kill character changed", false, true},
        {"Ctrl-Z, the kill character changed", true, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        peer p;
        p.script = challenge_then_rescan();
        ASSERT_TRUE(start_peer(&p));
        job_shell j;
        ASSERT_TRUE(start_job_shell(&j, p.port, {"-w", "-", "-Q"}, false));
        std::string screen;
        EXPECT_TRUE(wait_for_text(j.tty, "password: ", &screen, 20000)) << screen;
        EXPECT_TRUE(wait_for_quiet(j.tty, 5000));
        if (r.ctrl_z)
            type_keys(j.tty, "\x1a");
        else
            kill(-j.job, SIGSTOP);
        termios found;
        expect_stop(&j, "stopped", &found);
        EXPECT_EQ(flag(found, ECHO), r.ctrl_z) << "echo as the stop left it";
        // After SIGSTOP fg puts back the job's own mode, as a shell that
        // keeps one for each job does.
        termios first = j.canonical;
        termios at_fg = r.ctrl_z ? j.canonical : found;
        if (r.changed_kill)
            at_fg.c_cc[VKILL] = at_fg.c_cc[VKILL] == 013 ? 025 : 013; // Ctrl-K, else Ctrl-U
        ASSERT_TRUE(shell_mode(&j, at_fg));
        ASSERT_TRUE(job_command(&j, 'f'));
        if (!r.changed_kill)
            j.canonical = first; // what the end must put back
        // Echo may be off already: the prompt shown again says that the
        // terminal is taken and what was typed before is gone.
        EXPECT_TRUE(wait_for_text(j.tty, prompts_shown(2), &screen, 20000)) << screen;
        EXPECT_TRUE(wait_for_quiet(j.tty, 5000)) << "echo stays on after fg";
        type_keys(j.tty, "typed secret\n");
        expect_login(&j, &p, &screen, 2);
    }
}

// What was typed before the prompt showed, a line or part of one, is
// dropped with the echo it had: only what is typed at the prompt is the
// password.
TEST(prompt_job_test, keys_typed_before_the_prompt_are_not_the_password)
{
    for (const char *early : {"early\n", "early"}) {
        SCOPED_TRACE(early);
        peer p;
        // The greeting comes once the early keys are in.
        p.script = {stall(30000)};
        std::vector<peer_step> rest = challenge_then_rescan();
        p.script.insert(p.script.end(), rest.begin(), rest.end());
        ASSERT_TRUE(start_peer(&p));
        job_shell j;
        ASSERT_TRUE(start_job_shell(&j, p.port, {"-w", "-", "-Q"}, false));
        for (int i = 0; i < 1000 && p.connections == 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        type_keys(j.tty, early);
        std::string screen;
        EXPECT_TRUE(wait_for_text(j.tty, "early", &screen, 5000)); // echoed
        p.stop = true; // ends the stall: the greeting goes out
        EXPECT_TRUE(wait_for_text(j.tty, "password: ", &screen, 20000)) << screen;
        type_keys(j.tty, "typed secret\n");
        screen.clear();
        expect_login(&j, &p, &screen);
    }
}

// A job started with stops ignored is not stopped by Ctrl-Z at the prompt,
// and the terminal stays quiet.
TEST(prompt_test, ignored_suspend_key_at_the_prompt_changes_nothing)
{
    peer p;
    p.script = challenge_then_rescan();
    ASSERT_TRUE(start_peer(&p));
    job_shell j;
    j.ignored = {SIGTSTP};
    ASSERT_TRUE(start_job_shell(&j, p.port, {"-w", "-", "-Q"}, false));
    std::string screen;
    EXPECT_TRUE(wait_for_text(j.tty, "password: ", &screen, 20000)) << screen;
    EXPECT_TRUE(wait_for_quiet(j.tty, 5000));
    type_keys(j.tty, "\x1a");
    job_report r;
    EXPECT_FALSE(next_report(&j, &r, 500)) << "stopped or ended";
    EXPECT_FALSE(echo_on(j.tty));
    type_keys(j.tty, "typed secret\n");
    expect_login(&j, &p, &screen, 1);
}

// Once the password is read every signal has the action it had before the
// prompt, and the signal mask is the one it had: the same as in a run that
// asks for none, also where the parent left the stop and the continue
// blocked (then a Ctrl-Z in a listing must still wait for them), and where
// it did not (then Ctrl-Z must stop the listing).
TEST(prompt_job_test, signal_actions_after_the_prompt_are_the_ones_before_it)
{
    if (access("/proc/self/status", R_OK) != 0)
        GTEST_SKIP() << "no /proc";
    for (const std::vector<int> &blocked : {std::vector<int>{}, {SIGTSTP, SIGCONT}}) {
        SCOPED_TRACE(blocked.empty() ? "nothing blocked" : "SIGTSTP and SIGCONT blocked");
        reply_wait given = wait_for_reply({"-w", "typed secret", "-Q"}, "", blocked);
        reply_wait asked = wait_for_reply({"-w", "-", "-Q"}, "typed secret\n", blocked);
        ASSERT_TRUE(given.came);
        ASSERT_TRUE(asked.came);
        ASSERT_NE(given.caught, "");
        EXPECT_EQ(asked.caught, given.caught);
        EXPECT_EQ(asked.ignored, given.ignored);
        EXPECT_EQ(asked.blocked, given.blocked);
        // The parent's mask is the one the run was given: the oracle holds.
        unsigned long long mask = std::stoull(given.blocked.substr(7), nullptr, 16);
        for (int sig : {SIGTSTP, SIGCONT})
            EXPECT_EQ((mask >> (sig - 1)) & 1, blocked.empty() ? 0u : 1u) << strsignal(sig);
    }
}

// Each of sigs ends a run at the prompt by that signal, with echo back on,
// nothing of what was typed left for the shell, and no login.
void expect_ending_at_the_prompt(const std::vector<int> &sigs)
{
    // No core files from the signals that dump one.
    rlimit old_limit, no_core = {0, 0};
    getrlimit(RLIMIT_CORE, &old_limit);
    no_core.rlim_max = old_limit.rlim_max;
    for (int sig : sigs) {
        SCOPED_TRACE(std::to_string(sig) + " " + strsignal(sig));
        peer p;
        p.script = {greet(challenge)};
        pty tty;
        ASSERT_TRUE(open_pty(&tty));
        ASSERT_TRUE(start_peer(&p));
        run_options opt;
        opt.stdin_fd = tty.slave;
        opt.new_session = true;
        // The child starts with the default action of each, whatever this
        // process has.
        struct sigaction dfl = {}, old;
        dfl.sa_handler = SIG_DFL;
        sigaction(sig, &dfl, &old);
        setrlimit(RLIMIT_CORE, &no_core);
        child c = spawn_tcmd({"-a", "127.0.0.1", "-P", std::to_string(p.port), "-w", "-", "-Q"},
                             &p, opt);
        setrlimit(RLIMIT_CORE, &old_limit);
        sigaction(sig, &old, nullptr);
        std::string screen;
        EXPECT_TRUE(wait_for_text(tty, "password: ", &screen, 20000)) << screen;
        EXPECT_TRUE(wait_for_quiet(tty, 5000));
        type_keys(tty, "part of it");
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // for the terminal to take it
        kill(c.pid, sig);
        run_result res = finish_tcmd(c);
        finish_peer(&p);
        EXPECT_EQ(res.signal, sig);
        EXPECT_TRUE(echo_on(tty));
        EXPECT_EQ(left_for_the_shell(tty, 100), "");
        EXPECT_TRUE(p.received.empty());
        close_pty(&tty);
    }
}

// Every signal whose default action ends the run, the real-time ones too.
// The last two real-time signals have a case of their own: qemu-user keeps
// them for itself.
TEST(prompt_signal_test, every_ending_signal_puts_the_terminal_back)
{
    std::vector<int> sigs = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                             SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM,
                             SIGTERM, SIGXCPU, SIGXFSZ,   SIGVTALRM, SIGPROF, SIGSYS};
#ifdef SIGPOLL
    sigs.push_back(SIGPOLL);
#endif
#ifdef SIGSTKFLT
    sigs.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    sigs.push_back(SIGPWR);
#endif
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX - 2; sig++)
        sigs.push_back(sig);
#endif
    expect_ending_at_the_prompt(sigs);
}

#ifdef SIGRTMIN
TEST(prompt_signal_test, the_last_two_real_time_signals_put_the_terminal_back)
{
    expect_ending_at_the_prompt({SIGRTMAX - 1, SIGRTMAX});
}
#endif

// A pipe that holds nothing yet and will get the line.
int later_line(const std::string &line, bool nonblocking, std::thread *writer)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    if (nonblocking)
        fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    int w = fds[1];
    *writer = std::thread([w, line] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        write_slowly(w, line, 1);
        close(w);
    });
    return fds[0];
}

// Where the prompt goes and what it reads. Standard error carries it when,
// and only when, standard input is a terminal and the process has no
// controlling terminal; then the line is read from standard input, in
// non-blocking mode too. A non-blocking pipe is waited for; /dev/zero
// gives an empty password at once.
TEST(prompt_input_test, the_terminal_asked_and_the_line_read)
{
    enum input { terminal, other_terminal, nonblocking_terminal, pipe_later, zero };
    struct row {
        const char *name;
        input in;
        bool controlling; // the process has a controlling terminal
        std::string err;
        bool logs_in;
    } rows[] = {
        {"stdin a terminal, no controlling one: asked on stderr", terminal, false,
         "password: \n", true},
        {"the same, stdin in non-blocking mode", nonblocking_terminal, false, "password: \n",
         true},
        {"stdin a terminal, another the controlling one: asked there", other_terminal, true, "",
         true},
        {"a non-blocking pipe, the line comes later", pipe_later, false, "", true},
        {"/dev/zero", zero, false, "can't connect: password required.\n", false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        pty in_tty, ctty;
        std::thread writer;
        run_options opt;
        opt.new_session = true;
        opt.terminal_fd = closed_fd;
        if (r.in == terminal || r.in == nonblocking_terminal || r.in == other_terminal) {
            ASSERT_TRUE(open_pty(&in_tty));
            opt.stdin_fd = in_tty.slave;
            if (r.in == nonblocking_terminal)
                fcntl(in_tty.slave, F_SETFL, fcntl(in_tty.slave, F_GETFL) | O_NONBLOCK);
        } else if (r.in == pipe_later) {
            opt.stdin_fd = later_line("typed secret\n", true, &writer);
        } else {
            opt.stdin_fd = open("/dev/zero", O_RDONLY);
        }
        ASSERT_GE(opt.stdin_fd, 0);
        if (r.controlling) {
            ASSERT_TRUE(open_pty(&ctty));
            opt.terminal_fd = ctty.slave;
        }
        // The terminal typed at: the controlling one where there is one.
        const pty &asked = r.controlling ? ctty : in_tty;
        peer p;
        p.script = challenge_then_rescan();
        ASSERT_TRUE(start_peer(&p));
        child c = spawn_tcmd({"-a", "127.0.0.1", "-P", std::to_string(p.port), "-w", "-", "-Q"},
                             &p, opt);
        std::string screen, other;
        if (asked.master >= 0) {
            if (r.controlling) {
                EXPECT_TRUE(wait_for_text(asked, "password: ", &screen, 20000)) << screen;
            }
            EXPECT_TRUE(wait_for_quiet(asked, 20000));
            type_keys(asked, "typed secret\n");
        }
        run_result res = finish_tcmd(c);
        if (writer.joinable())
            writer.join();
        finish_peer(&p);
        if (asked.master >= 0) {
            drain(asked, &screen, 100);
            EXPECT_TRUE(echo_on(asked));
        }
        if (r.controlling) {
            drain(in_tty, &other, 100);
            EXPECT_EQ(other, "") << "the prompt went to standard input's terminal";
            EXPECT_EQ(lines_of(screen), "password: \n");
        } else {
            EXPECT_EQ(screen, "") << "the prompt or the line showed on standard input's terminal";
        }
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(res.status, r.logs_in ? 0 : 1);
        EXPECT_EQ(login_digest_of(p), r.logs_in ? typed_digest() : "");
        if (r.in == pipe_later || r.in == zero)
            close(opt.stdin_fd);
        close_pty(&in_tty);
        close_pty(&ctty);
    }
}

} // namespace
