// SPDX-License-Identifier: BSD-2-Clause
// The password login, end to end: the digest that answers a challenge
// greeting, the missing-password failures, and the prompt driven through a
// pseudo-terminal.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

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

// A password of len bytes: a, b, ..., z, a, b, ...
std::string letters(size_t len)
{
    std::string s(len, 'a');
    for (size_t i = 0; i < len; i++)
        s[i] = static_cast<char>('a' + i % 26);
    return s;
}

// The login digests of the passwords and greetings used here, computed once
// apart from tcmd with python3's hmac module:
//   hmac.new(password, greeting[:10].ljust(10, b"\0"), hashlib.md5).hexdigest()
// The client's own HMAC is no oracle: a fault on both sides would not show.
struct known_digest {
    std::string password;
    std::string greeting; // its first ten bytes count, zeros behind fewer
    const char *hex;
};

const std::vector<known_digest> &known_digests()
{
    static const std::vector<known_digest> known = {
        {"secret", challenge, "cd5636217f6784b9fc24e1468fe54282"},
        {"-x", challenge, "fa061ef8b6a08904a8fa72b5950948e8"},
        {"-x", "ts-noauthX", "e91cf01b7977f80304497146a7a960ff"},
        {"secret", "ts-noauthX", "3e51d25027dac0ae39a872548da713ec"},
        {"secret", "ts-noauth", "8eddfbb21c76e2775305eedb8c3b3402"},
        {"secret", "abc", "512991fdeaf2bdd73d93852e6f05420d"},
        {"secret", bytes("\0\x01\x02\xff\xfe\0\x80\x7f\n\r"), "7f6cc136f8eb47be4babadb4adf1198c"},
        {"-", challenge, "7c8710380db660f5f9fb51cda0bd1d42"},
        {"first", challenge, "20a62897d2b48dff1f80df855e501116"},
        {"typed secret", challenge, "c19f9efacf78d1519d9a71f1069aa87e"},
        {"file secret", challenge, "3e19f28f60b4102264be9a8f24bc3dc1"},
        {"pipe secret", challenge, "e5f5ba64be70080d85827232632885ea"},
        {"dos secret", challenge, "c85048f92e8566f8c267f45a5ce3c54c"},
        {std::string(80, 'k'), challenge, "88992577b0b367b144a3cfe96e6895de"},
        {std::string(1023, 'z'), challenge, "44d0ad6d5b1e225eef1aacd37f93921c"},
        {std::string(1023, 'y'), challenge, "bbff172933e11e5e010e59495a03f43f"},
        // Each side of the 64-byte block, where the key is used as it is
        // and where it is hashed first.
        {letters(1), challenge, "555d35a25c3b22bddb6e71bd126b5502"},
        {letters(63), challenge, "304bec45cc2701ed125d08099489c174"},
        {letters(64), challenge, "d82431841ea3f050adb8fad96d6bd4df"},
        {letters(65), challenge, "2cd7d26f413ef442ff326d095826d957"},
        {letters(200), challenge, "018197e7e311efcd8d9ff994f48514a8"},
    };
    return known;
}

// The digest the daemon expects, as 16 bytes, from the table above.
std::string expected_digest(const std::string &password, std::string greeting)
{
    greeting.resize(10, '\0');
    for (const known_digest &k : known_digests()) {
        std::string g = k.greeting;
        g.resize(10, '\0');
        if (k.password != password || g != greeting)
            continue;
        std::string d;
        for (size_t i = 0; i + 1 < std::strlen(k.hex); i += 2)
            d += static_cast<char>(std::stoi(std::string(k.hex + i, 2), nullptr, 16));
        return d;
    }
    ADD_FAILURE() << "no known digest for a password of " << password.size()
                  << " bytes: compute it as above and add it";
    return std::string(16, '?');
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
        {"password of 1 byte", challenge, {"-w", letters(1)}, letters(1)},
        {"password of 63 bytes", challenge, {"-w", letters(63)}, letters(63)},
        {"password of 64 bytes", challenge, {"-w", letters(64)}, letters(64)},
        {"password of 65 bytes", challenge, {"-w", letters(65)}, letters(65)},
        {"password of 200 bytes", challenge, {"-w", letters(200)}, letters(200)},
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
terminal_run run_on_terminal(peer *p, const std::vector<std::string> &args, bool expect_prompt,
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
        p.script = challenge_script(challenge);
        terminal_setup setup;
        setup.echonl = r.echonl;
        terminal_run t = run_on_terminal(&p, {"-w", "-", "-Q"}, true, r.keys, 0, setup);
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
        p.script = challenge_script(challenge);
        terminal_run t = run_on_terminal(&p, {"-w", "-", "-Q"}, true, r.keys, r.sig);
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
        p.script = challenge_script(challenge);
        terminal_setup setup;
        setup.ignore = {sig};
        terminal_run t = run_on_terminal(&p, {"-w", "-", "-Q"}, true, "typed secret\n", sig, setup);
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
    p.script = challenge_script(challenge);
    terminal_setup setup;
    setup.first_keys = "\x1a";
    terminal_run t = run_on_terminal(&p, {"-w", "-", "-Q"}, true, "typed secret\n", 0, setup);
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

// tcmd as the foreground job of a small stand-in shell that leads the
// terminal's session, so that Ctrl-Z stops it; the shell reports each stop
// (-1) and the end (the exit status, -2 for a signal) on a pipe.
struct shell_job {
    pty tty;
    peer p;
    pid_t shell = -1;
    int job = 0;
    int report = -1;
    int out = -1;
    std::string screen;
};

// Starts the job against j->p with its script set; ignore_stop: the job
// starts with SIGTSTP ignored. Returns false when it could not be started.
bool start_job(shell_job *j, bool ignore_stop)
{
    if (!open_pty(&j->tty) || !start_peer(&j->p))
        return false;
    std::vector<std::string> args =
        tcmd_command({"-a", "127.0.0.1", "-P", std::to_string(j->p.port), "-w", "-", "-Q"});
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int report[2], out[2];
    if (pipe(report) != 0 || pipe(out) != 0)
        return false;
    int slave = j->tty.slave;
    j->shell = fork();
    if (j->shell == 0) {
        // Only async-signal-safe calls from here: the test has threads.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            sigset_t ttou;
            sigemptyset(&ttou);
            sigaddset(&ttou, SIGTTOU);
            sigprocmask(SIG_BLOCK, &ttou, nullptr);
            tcsetpgrp(slave, getpid());
            sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
            for (int sig : {SIGINT, SIGTSTP, SIGTTOU, SIGTTIN, SIGCONT})
                signal(sig, SIG_DFL);
            if (ignore_stop)
                signal(SIGTSTP, SIG_IGN);
            dup2(slave, 0);
            dup2(out[1], 1);
            dup2(out[1], 2);
            execv(argv[0], argv.data());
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
    j->report = report[0];
    j->out = out[0];
    return read_int(j->report, &j->job, 5000);
}

// Ends the job if it still runs, and everything around it.
void finish_job(shell_job *j, int what)
{
    if (what != 0 && j->job > 0)
        kill(j->job, SIGKILL);
    if (j->shell > 0)
        waitpid(j->shell, nullptr, 0);
    drain(j->tty, &j->screen, 100);
    close(j->report);
    close(j->out);
    finish_peer(&j->p);
    close_pty(&j->tty);
}

// Types the password at the job's prompt and ends everything: the job must
// exit 0, nothing typed shows, and the login is keyed with what was typed.
void type_and_finish(shell_job *j)
{
    int what = -1;
    type_keys(j->tty, "typed secret\n");
    EXPECT_TRUE(read_int(j->report, &what, 10000)) << "still running";
    EXPECT_EQ(what, 0);
    finish_job(j, what);
    EXPECT_EQ(j->screen.find("typed"), std::string::npos) << j->screen;
    ASSERT_EQ(j->p.received.size(), 2u);
    EXPECT_EQ(login_digest(j->p.received[0]), expected_digest("typed secret", challenge));
}

// A real stop: while the job is stopped the terminal echoes again; once
// continued, the line is read quietly.
TEST(prompt_test, suspended_prompt_gives_the_terminal_back)
{
    shell_job j;
    j.p.script = challenge_script(challenge);
    ASSERT_TRUE(start_job(&j, false));
    int what = 0;
    EXPECT_TRUE(wait_for_text(j.tty, "password: ", &j.screen, 20000)) << j.screen;
    EXPECT_FALSE(echo_on(j.tty));
    type_keys(j.tty, "\x1a");
    EXPECT_TRUE(read_int(j.report, &what, 5000) && what == -1) << "not stopped";
    EXPECT_TRUE(echo_on(j.tty)); // the shell's terminal echoes while the job is stopped
    kill(j.job, SIGCONT);
    for (int i = 0; i < 100 && echo_on(j.tty); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(echo_on(j.tty)); // quiet again once continued
    type_and_finish(&j);
}

// A job started with stops ignored is not stopped by Ctrl-Z at the prompt,
// and the terminal stays quiet.
TEST(prompt_test, ignored_suspend_key_at_the_prompt_changes_nothing)
{
    shell_job j;
    j.p.script = challenge_script(challenge);
    ASSERT_TRUE(start_job(&j, true));
    int what = 0;
    EXPECT_TRUE(wait_for_text(j.tty, "password: ", &j.screen, 20000)) << j.screen;
    type_keys(j.tty, "\x1a");
    EXPECT_FALSE(read_int(j.report, &what, 500)) << "stopped or ended: " << what;
    EXPECT_FALSE(echo_on(j.tty));
    type_and_finish(&j);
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

// Starts tcmd with args against p in a session of its own whose
// controlling terminal is tty, with in as its standard input: the terminal
// is there to be asked, but it is not standard input.
child spawn_beside_terminal(peer *p, const pty &tty, int in, const std::vector<std::string> &args)
{
    std::vector<std::string> full = {"-a", "127.0.0.1", "-P", std::to_string(p->port)};
    full.insert(full.end(), args.begin(), args.end());
    std::vector<std::string> words = tcmd_command(full);
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    int out[2], err[2];
    child c;
    if (pipe(out) != 0 || pipe(err) != 0)
        return c;
    c.started = harness_seconds();
    c.pid = fork();
    if (c.pid == 0) {
        // Only async-signal-safe calls from here: the test has threads.
        setsid();
        ioctl(tty.slave, TIOCSCTTY, 0);
        dup2(in, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {out[0], out[1], err[0], err[1]})
            close(fd);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    c.out_fd = out[0];
    c.err_fd = err[0];
    return c;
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
            p.script = challenge_script(challenge);
            run_result res;
            std::string screen;
            if (terminal) {
                pty tty;
                ASSERT_TRUE(open_pty(&tty));
                ASSERT_TRUE(start_peer(&p));
                child c = spawn_beside_terminal(&p, tty, in, {"-w", "-", "-Q"});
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
