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
};

// How the terminal and the caller stand when tcmd starts.
struct terminal_setup {
    std::string first_keys;  // typed a moment before the keys
    std::vector<int> ignore; // signals tcmd inherits ignored (nohup, a background job)
    bool echonl = false;     // the terminal echoes NL even with echo off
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
    if (setup.echonl) {
        termios tm;
        tcgetattr(tty.slave, &tm);
        tm.c_lflag |= ECHONL;
        tcsetattr(tty.slave, TCSANOW, &tm);
    }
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
            if (!setup.first_keys.empty()) {
                type_keys(tty, setup.first_keys);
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
        terminal_run t = prompt_on_terminal(&p, {"-w", "-", "-Q"}, true, r.keys, r.sig);
        ASSERT_TRUE(t.prompted) << t.screen;
        EXPECT_FALSE(t.echo_at_prompt);
        EXPECT_EQ(t.res.status, -1); // ended by the signal
        EXPECT_TRUE(t.echo_after);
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
// without echo.
TEST(prompt_test, suspend_key_at_the_prompt_keeps_the_line_quiet)
{
    peer p;
    p.script = challenge_then_rescan();
    terminal_setup setup;
    setup.first_keys = "\x1a";
    terminal_run t = prompt_on_terminal(&p, {"-w", "-", "-Q"}, true, "typed secret\n", 0, setup);
    ASSERT_TRUE(t.prompted) << t.screen;
    EXPECT_TRUE(t.screen == "password: \r\n" || t.screen == "password: \n") << t.screen;
    EXPECT_EQ(t.res.status, 0);
    EXPECT_TRUE(t.echo_after);
    ASSERT_EQ(p.received.size(), 2u);
    EXPECT_EQ(login_digest(p.received[0]), expected_digest("typed secret", challenge));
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
// masks from /proc, and the bytes still queued on its terminal.
struct reply_wait {
    std::string caught, ignored; // SigCgt, SigIgn
    int queued = -1;             // on the terminal's input; -1: no terminal
    bool came = false;           // the login came
};

// Runs tcmd with args against a peer that greets and then never answers;
// with keys, on a terminal that types them in one write at the prompt.
reply_wait wait_for_reply(const std::vector<std::string> &args, const std::string &keys)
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
    child c = spawn_tcmd(full, &p, opt);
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
    for (const char *key : {"SigCgt:", "SigIgn:"}) {
        size_t at = status.find(key);
        std::string line = at == std::string::npos ? "" : status.substr(at, status.find('\n', at) - at);
        (key[3] == 'C' ? w.caught : w.ignored) = line;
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

// A stop the shell reported, with the mode the job left.
void expect_stop(job_shell *j, const char *what, termios *found)
{
    job_report r;
    ASSERT_TRUE(next_report(j, &r, 20000)) << what << ": not stopped";
    EXPECT_EQ(r.what, job_report::stopped) << what;
    *found = r.found;
}

// The end: the job exits 0, logged in with what was typed, nothing of it
// shown, and the terminal is as the shell had it.
void expect_login(job_shell *j, peer *p, std::string *screen)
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
    EXPECT_EQ(login_digest_of(*p), typed_digest());
}

// tcmd -w - -Q & in an interactive shell, then fg: in the background the
// prompt changes nothing on the terminal (the shell's line-editing mode is
// on it) and waits; in the foreground it reads the mode afresh, so Enter
// ends the line.
TEST(prompt_job_test, started_in_the_background_waits_for_fg)
{
    peer p;
    p.script = challenge_then_rescan();
    ASSERT_TRUE(start_peer(&p));
    job_shell j;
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
    expect_login(&j, &p, &screen);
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
// terminal back with echo on, each fg turns echo off again; continued in
// the background (bg), the prompt stops again and changes nothing.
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
            } else {
                EXPECT_TRUE(wait_for_quiet(j.tty, 5000)) << "echo stays on after fg";
            }
        }
        type_keys(j.tty, "typed secret\n");
        expect_login(&j, &p, &screen);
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
        if (r.ctrl_z) {
            EXPECT_TRUE(wait_for_quiet(j.tty, 5000)) << "echo stays on after fg";
            type_keys(j.tty, "typed secret\n");
        } else {
            // Echo is off already: nothing shows that the prompt has taken
            // the fg, and a line typed before its flush is lost, so it is
            // typed again until the job ends.
            pollfd ended = {j.reports, POLLIN, 0};
            for (int i = 0; i < 40; i++) {
                type_keys(j.tty, "typed secret\n");
                if (poll(&ended, 1, 250) == 1)
                    break;
            }
        }
        expect_login(&j, &p, &screen);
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
    expect_login(&j, &p, &screen);
}

// Once the password is read every signal has the action it had before the
// prompt: the same as in a run that asks for none.
TEST(prompt_job_test, signal_actions_after_the_prompt_are_the_ones_before_it)
{
    if (access("/proc/self/status", R_OK) != 0)
        GTEST_SKIP() << "no /proc";
    reply_wait given = wait_for_reply({"-w", "typed secret", "-Q"}, "");
    reply_wait asked = wait_for_reply({"-w", "-", "-Q"}, "typed secret\n");
    ASSERT_TRUE(given.came);
    ASSERT_TRUE(asked.came);
    ASSERT_NE(given.caught, "");
    EXPECT_EQ(asked.caught, given.caught);
    EXPECT_EQ(asked.ignored, given.ignored);
}

// Each of sigs ends a run at the prompt by that signal, with echo back on
// and no login.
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
        kill(c.pid, sig);
        run_result res = finish_tcmd(c);
        finish_peer(&p);
        EXPECT_EQ(res.signal, sig);
        EXPECT_TRUE(echo_on(tty));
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
