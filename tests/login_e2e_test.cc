// SPDX-License-Identifier: BSD-2-Clause
// The password login, end to end: the digest that answers a challenge
// greeting, the missing-password failures, the prompt driven through a
// pseudo-terminal, and the password gone from the process list.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "digest/hmac.h"
#include "tests/harness.h"
#include "tests/pty.h"
#include "tests/support.h"

namespace {

const std::string challenge = "challenge-bytes";
const std::string login_prefix = bytes("\0\0Tc");
const std::string client_id = "tcmd-" TCMD_VERSION;

// Greeting, login accepted, the rescan request accepted.
std::vector<peer_step> challenge_script(const std::string &greeting)
{
    return {greet(greeting), receive(), send_reply(0), receive(), send_reply(0)};
}

// The digest the daemon expects: behind a greeting shorter than ten bytes
// the client digests zero bytes.
std::string expected_digest(const std::string &password, std::string greeting)
{
    greeting.resize(10, '\0');
    unsigned char d[16];
    hmac_md5_password(password.c_str(), reinterpret_cast<const unsigned char *>(greeting.data()),
                      10, d);
    return std::string(reinterpret_cast<char *>(d), sizeof d);
}

// The digest of a received login body, after checking the body's frame.
std::string login_digest(const std::string &body)
{
    EXPECT_EQ(body.size(), 31u);
    EXPECT_EQ(body.substr(0, 4), login_prefix);
    EXPECT_EQ(body.substr(20), client_id);
    return body.substr(4, 16);
}

TEST(login_test, digest_is_hmac_md5_of_the_first_ten_greeting_bytes)
{
    const std::string long_password(80, 'k');
    struct row {
        const char *name;
        std::string greeting;
        std::vector<std::string> args;
        std::string password;
    } rows[] = {
        {"challenge", challenge, {"-w", "secret"}, "secret"},
        {"password in the option's word", challenge, {"-wsecret"}, "secret"},
        {"password beginning with a hyphen", challenge, {"-w", "-x"}, "-x"},
        {"ts-noauth without its zero byte", "ts-noauthX", {"-w", "secret"}, "secret"},
        {"nine-byte greeting", "ts-noauth", {"-w", "secret"}, "secret"},
        {"three-byte greeting", "abc", {"-w", "secret"}, "secret"},
        {"binary greeting", bytes("\0\x01\x02\xff\xfe\0\x80\x7f\n\r"), {"-w", "secret"}, "secret"},
        {"password longer than a block", challenge, {"-w", long_password}, long_password},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        peer p;
        p.script = challenge_script(r.greeting);
        std::vector<std::string> args = r.args;
        args.push_back("-Q");
        run_result res = run_against(&p, args);
        EXPECT_EQ(res.err, "");
        EXPECT_EQ(res.status, 0);
        ASSERT_EQ(p.received.size(), 2u);
        EXPECT_EQ(to_hex(login_digest(p.received[0])),
                  to_hex(expected_digest(r.password, r.greeting)));
    }
}

// Values computed with another HMAC implementation (Python's hmac module).
TEST(login_test, digest_matches_independent_values)
{
    struct row {
        std::string greeting;
        std::vector<std::string> args;
        const char *digest;
    } rows[] = {
        {challenge, {"-w", "secret", "-Q"}, "cd5636217f6784b9fc24e1468fe54282"},
        {"ts-noauthX", {"-w", "-x", "-Q"}, "e91cf01b7977f80304497146a7a960ff"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.digest);
        peer p;
        p.script = challenge_script(r.greeting);
        run_result res = run_against(&p, r.args);
        EXPECT_EQ(res.status, 0);
        ASSERT_EQ(p.received.size(), 2u);
        EXPECT_EQ(to_hex(login_digest(p.received[0])), r.digest);
    }
}

TEST(login_test, only_the_first_ten_greeting_bytes_count)
{
    auto digest_for = [](const std::string &greeting) {
        peer p;
        p.script = challenge_script(greeting);
        run_result res = run_against(&p, {"-w", "secret", "-Q"});
        EXPECT_EQ(res.status, 0);
        return p.received.empty() ? std::string() : login_digest(p.received[0]);
    };
    std::string first = digest_for("challenge-bytes");
    EXPECT_EQ(digest_for("challenge-BYTES and more"), first);
    EXPECT_EQ(digest_for("challenge-"), first);
    EXPECT_NE(digest_for("challengE-bytes"), first); // byte 9 does count
}

TEST(login_test, missing_password_ends_before_any_login)
{
    const std::vector<std::string> rows[] = {
        {"-Q"},
        {"-w", "", "-Q"},
        {"-Q", "-w", ""},
    };
    for (const std::vector<std::string> &args : rows) {
        SCOPED_TRACE(testing::PrintToString(args));
        peer p;
        p.script = challenge_script(challenge);
        run_result res = run_against(&p, args);
        EXPECT_EQ(res.err, "can't connect: password required.\n");
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(p.connections, 1);
        EXPECT_TRUE(p.received.empty());
    }
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(login_test, password_is_gone_from_the_process_list)
{
    if (access("/proc/self/cmdline", R_OK) != 0)
        GTEST_SKIP() << "no /proc";
    const std::string password = "hunter-two";
    const std::vector<std::string> rows[] = {{"-w", password}, {"-w" + password}};
    for (const std::vector<std::string> &words : rows) {
        SCOPED_TRACE(words.back());
        peer p;
        // The peer holds its greeting back: tcmd waits for the daemon.
        p.script = challenge_script(challenge);
        p.script.insert(p.script.begin(), stall(30000));
        ASSERT_TRUE(start_peer(&p));
        std::vector<std::string> args = {"-a", "127.0.0.1", "-P", std::to_string(p.port)};
        args.insert(args.end(), words.begin(), words.end());
        args.push_back("-Q");
        child c = spawn_tcmd(args, &p);
        for (int i = 0; i < 1000 && p.connections == 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::string cmdline = read_file("/proc/" + std::to_string(c.pid) + "/cmdline");
        p.stop = true; // ends the stall: the greeting goes out
        run_result res = finish_tcmd(c);
        finish_peer(&p);

        // Every word as it was, but the password's characters are zeros.
        std::string expected = std::string(tcmd_path) + '\0';
        for (const std::string &a : args)
            expected += a + '\0';
        size_t at = expected.find(password);
        ASSERT_NE(at, std::string::npos);
        expected.replace(at, password.size(), std::string(password.size(), '\0'));
        EXPECT_EQ(cmdline, expected);
        EXPECT_EQ(cmdline.find(password.substr(1)), std::string::npos);

        EXPECT_EQ(res.status, 0);
        ASSERT_EQ(p.received.size(), 2u);
        EXPECT_EQ(login_digest(p.received[0]), expected_digest(password, challenge));
    }
}

// One run of tcmd with a pseudo-terminal as its controlling terminal.
struct terminal_run {
    run_result res;
    std::string screen;        // everything the terminal showed
    bool prompted = false;     // "password: " appeared
    bool echo_at_prompt = true;
    bool echo_after = false;   // once tcmd had ended
};

// Runs tcmd with args against p. When expect_prompt, waits for the prompt,
// then types keys, or sends sig when it is not 0; first_keys, when given,
// are typed a moment before keys.
terminal_run run_on_terminal(peer *p, const std::vector<std::string> &args, bool expect_prompt,
                             const std::string &keys, int sig = 0,
                             const std::string &first_keys = "")
{
    terminal_run t;
    pty tty;
    if (!open_pty(&tty) || !start_peer(p)) {
        ADD_FAILURE() << "no pseudo-terminal or no port";
        return t;
    }
    std::vector<std::string> full = {"-a", "127.0.0.1", "-P", std::to_string(p->port)};
    full.insert(full.end(), args.begin(), args.end());
    run_options opt;
    opt.stdin_fd = tty.slave;
    opt.new_session = true;
    // tcmd keeps a signal ignored that it inherits ignored (as a background
    // job of a shell does SIGINT), so the child gets the default actions.
    const int sigs[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction dfl = {}, old[3];
    dfl.sa_handler = SIG_DFL;
    for (int i = 0; i < 3; i++)
        sigaction(sigs[i], &dfl, &old[i]);
    child c = spawn_tcmd(full, p, opt);
    for (int i = 0; i < 3; i++)
        sigaction(sigs[i], &old[i], nullptr);
    if (expect_prompt) {
        t.prompted = wait_for_text(tty, "password: ", &t.screen, 20000);
        if (t.prompted) {
            t.echo_at_prompt = echo_on(tty);
            if (!first_keys.empty()) {
                type_keys(tty, first_keys);
                drain(tty, &t.screen, 300);
            }
            if (sig != 0)
                kill(c.pid, sig);
            else
                type_keys(tty, keys);
        } else {
            kill(c.pid, SIGKILL); // it would wait at the prompt for ever
        }
    }
    t.res = finish_tcmd(c);
    drain(tty, &t.screen, 100);
    t.echo_after = echo_on(tty);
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
    } rows[] = {
        {"password", "typed secret\n", true, "typed secret"},
        {"a lone hyphen typed", "-\n", true, "-"},
        {"longer than kept", long_line + "\n", true, long_line.substr(0, 1023)},
        {"empty answer", "\n", false, ""},
        {"end of input at once", "\x04", false, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        peer p;
        p.script = challenge_script(challenge);
        terminal_run t = run_on_terminal(&p, {"-w", "-", "-Q"}, true, r.keys);
        ASSERT_TRUE(t.prompted) << t.screen;
        EXPECT_FALSE(t.echo_at_prompt);
        EXPECT_TRUE(t.echo_after);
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
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        peer p;
        p.script = challenge_script(challenge);
        terminal_run t = run_on_terminal(&p, {"-w", "-", "-Q"}, true, r.keys, r.sig);
        ASSERT_TRUE(t.prompted) << t.screen;
        EXPECT_FALSE(t.echo_at_prompt);
        EXPECT_EQ(t.res.status, -1); // ended by the signal
        EXPECT_TRUE(t.echo_after);
        EXPECT_TRUE(p.received.empty());
    }
}

// Ctrl-Z hands the terminal back with echo on and quiets it again on the
// way back. Here tcmd leads a session of its own, where a stop is not taken,
// so the program goes straight on: the prompt must still read the line
// without echo.
TEST(prompt_test, suspend_key_at_the_prompt_keeps_the_line_quiet)
{
    peer p;
    p.script = challenge_script(challenge);
    terminal_run t = run_on_terminal(&p, {"-w", "-", "-Q"}, true, "typed secret\n", 0, "\x1a");
    ASSERT_TRUE(t.prompted) << t.screen;
    EXPECT_TRUE(t.screen == "password: \r\n" || t.screen == "password: \n") << t.screen;
    EXPECT_EQ(t.res.status, 0);
    EXPECT_TRUE(t.echo_after);
    ASSERT_EQ(p.received.size(), 2u);
    EXPECT_EQ(login_digest(p.received[0]), expected_digest("typed secret", challenge));
}

// Reads one int from fd within ms milliseconds; false when none came.
bool read_int(int fd, int *v, int ms)
{
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1 && read(fd, v, sizeof *v) == sizeof *v;
}

// A real stop: tcmd runs as the foreground job of a small stand-in shell
// that leads the terminal's session, so Ctrl-Z stops it. While it is
// stopped the terminal echoes again; once continued, the line is read
// quietly.
TEST(prompt_test, suspended_prompt_gives_the_terminal_back)
{
    pty tty;
    peer p;
    p.script = challenge_script(challenge);
    ASSERT_TRUE(open_pty(&tty));
    ASSERT_TRUE(start_peer(&p));
    std::vector<std::string> args = {tcmd_path, "-a", "127.0.0.1", "-P", std::to_string(p.port),
                                     "-w", "-", "-Q"};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int report[2], out[2];
    ASSERT_EQ(pipe(report), 0);
    ASSERT_EQ(pipe(out), 0);

    pid_t shell = fork();
    if (shell == 0) {
        // Only async-signal-safe calls from here: the test has threads.
        setsid();
        ioctl(tty.slave, TIOCSCTTY, 0);
        pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            sigset_t ttou;
            sigemptyset(&ttou);
            sigaddset(&ttou, SIGTTOU);
            sigprocmask(SIG_BLOCK, &ttou, nullptr);
            tcsetpgrp(tty.slave, getpid());
            sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
            for (int sig : {SIGINT, SIGTSTP, SIGTTOU, SIGTTIN, SIGCONT})
                signal(sig, SIG_DFL);
            dup2(tty.slave, 0);
            dup2(out[1], 1);
            dup2(out[1], 2);
            execv(tcmd_path, argv.data());
            _exit(127);
        }
        write(report[1], &job, sizeof job);
        int st = 0;
        while (waitpid(job, &st, WUNTRACED) == job) {
            int what = WIFSTOPPED(st) ? -1 : WIFEXITED(st) ? WEXITSTATUS(st) : -2;
            write(report[1], &what, sizeof what);
            if (what != -1)
                break;
        }
        _exit(0);
    }
    close(report[1]);
    close(out[1]);

    int job = 0, what = 0;
    ASSERT_TRUE(read_int(report[0], &job, 5000));
    std::string screen;
    EXPECT_TRUE(wait_for_text(tty, "password: ", &screen, 20000)) << screen;
    EXPECT_FALSE(echo_on(tty));
    type_keys(tty, "\x1a");
    EXPECT_TRUE(read_int(report[0], &what, 5000) && what == -1) << "not stopped";
    EXPECT_TRUE(echo_on(tty)); // the shell's terminal echoes while the job is stopped
    kill(job, SIGCONT);
    for (int i = 0; i < 100 && echo_on(tty); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(echo_on(tty)); // quiet again once continued
    type_keys(tty, "typed secret\n");
    EXPECT_TRUE(read_int(report[0], &what, 10000)) << "still running";
    EXPECT_EQ(what, 0);
    if (what != 0)
        kill(job, SIGKILL);
    waitpid(shell, nullptr, 0);
    drain(tty, &screen, 100);
    EXPECT_EQ(screen.find("typed"), std::string::npos) << screen;
    close(report[0]);
    close(out[0]);
    finish_peer(&p);
    close_pty(&tty);
    ASSERT_EQ(p.received.size(), 2u);
    EXPECT_EQ(login_digest(p.received[0]), expected_digest("typed secret", challenge));
}

TEST(prompt_test, noauth_greeting_shows_no_prompt)
{
    peer p;
    p.script = noauth_login();
    p.script.push_back(receive());
    p.script.push_back(send_reply(0));
    terminal_run t = run_on_terminal(&p, {"-w", "-", "-Q"}, false, "");
    EXPECT_EQ(t.screen, "");
    EXPECT_EQ(t.res.err, "");
    EXPECT_EQ(t.res.status, 0);
    ASSERT_EQ(p.received.size(), 2u);
    EXPECT_EQ(login_digest(p.received[0]), std::string(16, '\0'));
}

// Unattended runs (cron) have no terminal: the password comes from
// standard input, as the C library's prompt takes it.
TEST(prompt_test, without_a_terminal_the_password_is_read_from_stdin)
{
    struct row {
        const char *name;
        std::string input;
        bool logs_in;
        std::string password;
    } rows[] = {
        {"a line", "file secret\n", true, "file secret"},
        {"no line end", "file secret", true, "file secret"},
        {"only the first line", "first\nsecond\n", true, "first"},
        {"longer than kept", std::string(1100, 'y') + "\n", true, std::string(1023, 'y')},
        {"empty line", "\n", false, ""},
        {"end of input", "", false, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        int in[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(write(in[1], r.input.data(), r.input.size()), (ssize_t)r.input.size());
        close(in[1]);
        peer p;
        p.script = challenge_script(challenge);
        run_options opt;
        opt.new_session = true; // no controlling terminal
        opt.stdin_fd = in[0];
        run_result res = run_against(&p, {"-w", "-", "-Q"}, opt);
        close(in[0]);
        EXPECT_EQ(res.out, "");
        if (r.logs_in) {
            EXPECT_EQ(res.err, "password: \n"); // the password itself is never shown
            EXPECT_EQ(res.status, 0);
            ASSERT_EQ(p.received.size(), 2u);
            EXPECT_EQ(login_digest(p.received[0]), expected_digest(r.password, challenge));
        } else {
            EXPECT_EQ(res.err, "password: \ncan't connect: password required.\n");
            EXPECT_EQ(res.status, 1);
            EXPECT_TRUE(p.received.empty());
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
    p.script = challenge_script(challenge);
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

} // namespace
