// SPDX-License-Identifier: BSD-2-Clause
#include "tests/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

// Sets up pseudo-terminal pairs for tests, reads and types on the master side, and plays a small
// job-control shell on the slave. Reads go through one polled read at a time, bounded by a
// steady-clock deadline, and add to a string the caller keeps. The shell runs in a forked child
// that exchanges data with the test over pipes: reports come out when the job stops or ends, and
// commands go in while it is stopped. start_job_shell comes first, and finish_job_shell releases
// what it opened, also after a failed start.
bool open_pty(pty *t)
{
    t->master = posix_openpt(O_RDWR | O_NOCTTY);
    if (t->master < 0)
        return false;
    const char *name = nullptr;
    if (grantpt(t->master) == 0 && unlockpt(t->master) == 0)
        name = ptsname(t->master);
    // The slave stays open here, so the master neither reports a hang-up
    // nor loses the modes once the child that used it is gone.
    if (name != nullptr)
        t->slave = open(name, O_RDWR | O_NOCTTY);
    if (t->slave < 0) {
        close_pty(t);
        return false;
    }
    // Only the copy on the child's standard input is meant for the child.
    fcntl(t->master, F_SETFD, FD_CLOEXEC);
    fcntl(t->slave, F_SETFD, FD_CLOEXEC);
    return true;
}

void close_pty(pty *t)
{
    if (t->master >= 0)
        close(t->master);
    if (t->slave >= 0)
        close(t->slave);
    // The -1 makes a second close_pty harmless, as when finish_job_shell follows a failed
    // open_pty.
    t->master = -1;
    t->slave = -1;
}

namespace {

// Reads once, waiting at most ms; false on time-out or a failed read.
bool read_some(const pty &t, std::string *seen, int ms)
{
    pollfd pf = {t.master, POLLIN, 0};
    if (poll(&pf, 1, ms) <= 0)
        return false;
    char buf[256];
    ssize_t n = read(t.master, buf, sizeof buf);
    if (n <= 0)
        return false;
    seen->append(buf, static_cast<size_t>(n));
    return true;
}

int ms_left(std::chrono::steady_clock::time_point until)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    // Never negative, because poll would take a negative time-out as no limit. Fractions are cut,
    // so 0.9 ms left counts as 0.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

bool wait_for_text(const pty &t, const std::string &text, std::string *seen, int ms)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The search covers the whole of *seen, so a text split over two reads is found, and one
    // already there succeeds without reading.
    while (seen->find(text) == std::string::npos) {
        int left = ms_left(until);
        if (left == 0 || !read_some(t, seen, left))
            return seen->find(text) != std::string::npos;
    }
    return true;
}

void drain(const pty &t, std::string *seen, int ms)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (ms_left(until) > 0 && read_some(t, seen, ms_left(until))) {
    }
}

bool echo_on(const pty &t)
{
    // The master reports the modes of its slave, also once the child's
    // session has let go of it.
    termios tm;
    return tcgetattr(t.master, &tm) == 0 && (tm.c_lflag & ECHO) != 0;
}

bool type_keys(const pty &t, const std::string &bytes)
{
    return write(t.master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

std::string lines_of(const std::string &seen)
{
    std::string out;
    // Only a CR directly before LF is dropped: "a\r\nb\rc" becomes "a\nb\rc".
    for (size_t i = 0; i < seen.size(); i++)
        if (!(seen[i] == '\r' && i + 1 < seen.size() && seen[i + 1] == '\n'))
            out += seen[i];
    return out;
}

run_result run_on_terminal(const std::vector<peer_step> &answer,
                           const std::vector<std::string> &args, bool on_out,
                           std::string *shown)
{
    pty tty;
    run_result r;
    if (!open_pty(&tty))
        return r; // status -1: the caller's checks fail
    run_options opt;
    (on_out ? opt.stdout_fd : opt.stderr_fd) = tty.slave;
    peer p;
    p.script = login_then(answer);
    r = run_against(&p, args, opt);
    std::string seen;
    // With the slave still open here no hang-up ends the reading, so this normally takes the full
    // 200 ms.
    drain(tty, &seen, 200);
    close_pty(&tty);
    *shown = lines_of(seen);
    return r;
}

bool terminal_mode(const pty &t, termios *mode)
{
    return tcgetattr(t.master, mode) == 0;
}

std::string left_for_the_shell(const pty &t, int ms)
{
    termios was, editing;
    if (tcgetattr(t.slave, &was) != 0)
        return "(modes not read)";
    editing = was;
    editing.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    editing.c_cc[VMIN] = 1;
    editing.c_cc[VTIME] = 0;
    tcsetattr(t.slave, TCSANOW, &editing);
    std::string typed;
    pollfd pf = {t.slave, POLLIN, 0};
    char buf[256];
    ssize_t n;
    while (poll(&pf, 1, ms) == 1 && (n = read(t.slave, buf, sizeof buf)) > 0)
        typed.append(buf, static_cast<size_t>(n));
    tcsetattr(t.slave, TCSANOW, &was);
    return typed;
}

namespace {

// The shell's side, in the forked child: only async-signal-safe calls, as
// the test has threads.
[[noreturn]] void run_shell(job_shell *j, char *const *argv, bool background, int commands,
                            int reports, int out)
{
    int tty = j->tty.slave;
    setsid();
    ioctl(tty, TIOCSCTTY, 0);
    for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP})
        signal(sig, SIG_IGN);
    pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        if (!background)
            tcsetpgrp(tty, getpid());
        for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGCONT, SIGINT, SIGQUIT})
            signal(sig, SIG_DFL);
        for (int sig : j->ignored)
            signal(sig, SIG_IGN);
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int sig : j->blocked)
            sigaddset(&blocked, sig);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
        dup2(tty, 0);
        dup2(out, 1);
        dup2(out, 2);
        close(commands);
        close(reports);
        close(out);
        execv(argv[0], argv);
        _exit(127);
    }
    setpgid(job, job);
    if (background)
        tcsetattr(tty, TCSANOW, &j->editing);
    job_report r = {job_report::stopped, job, {}};
    if (write(reports, &r, sizeof r) != sizeof r)
        _exit(1);
    for (;;) {
        int st = 0;
        if (waitpid(job, &st, WUNTRACED) != job)
            _exit(1);
        if (!WIFSTOPPED(st)) {
            r.what = WIFEXITED(st) ? job_report::exited : job_report::killed;
            r.value = WIFEXITED(st) ? WEXITSTATUS(st) : WTERMSIG(st);
            write(reports, &r, sizeof r);
            _exit(0);
        }
        r.what = job_report::stopped;
        r.value = WSTOPSIG(st);
        tcgetattr(tty, &r.found);
        tcsetpgrp(tty, getpgrp());
        tcsetattr(tty, TCSANOW, &j->editing);
        if (write(reports, &r, sizeof r) != sizeof r)
            _exit(1);
        char c = 0;
        ssize_t got = read(commands, &c, 1);
        while (got == 1 && c == 'm')
            got = read(commands, &j->canonical, sizeof j->canonical) == sizeof j->canonical
                      ? read(commands, &c, 1)
                      : -1;
        if (got != 1) {
            kill(-job, SIGKILL);
            continue;
        }
        if (c == 'f') {
            tcsetattr(tty, TCSANOW, &j->canonical);
            tcsetpgrp(tty, job);
        }
        kill(-job, SIGCONT);
    }
}

} // namespace

bool start_job_shell(job_shell *j, int port, const std::vector<std::string> &args,
                     bool background)
{
    if (!open_pty(&j->tty) || !terminal_mode(j->tty, &j->canonical))
        return false;
    j->editing = j->canonical;
    j->editing.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    j->editing.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    j->editing.c_cc[VMIN] = 1;
    j->editing.c_cc[VTIME] = 0;
    std::vector<std::string> full = {"-a", "127.0.0.1", "-P", std::to_string(port)};
    full.insert(full.end(), args.begin(), args.end());
    std::vector<std::string> words = tcmd_command(full);
    std::vector<char *> argv = exec_argv(words);
    int commands[2], reports[2], out[2];
    if (pipe(commands) != 0 || pipe(reports) != 0 || pipe(out) != 0)
        return false;
    for (int fd : {commands[1], reports[0], out[0]})
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    j->shell = fork();
    if (j->shell == 0) {
        close(commands[1]);
        close(reports[0]);
        close(out[0]);
        run_shell(j, argv.data(), background, commands[0], reports[1], out[1]);
    }
    close(commands[0]);
    close(reports[1]);
    close(out[1]);
    j->commands = commands[1];
    j->reports = reports[0];
    j->out = out[0];
    job_report r;
    if (!next_report(j, &r, 5000))
        return false;
    j->job = r.value;
    return true;
}

bool job_command(job_shell *j, char command)
{
    return write(j->commands, &command, 1) == 1;
}

bool shell_mode(job_shell *j, const termios &mode)
{
    // In one write, which a pipe does not split.
    char buf[1 + sizeof mode];
    buf[0] = 'm';
    std::memcpy(buf + 1, &mode, sizeof mode);
    if (write(j->commands, buf, sizeof buf) != static_cast<ssize_t>(sizeof buf))
        return false;
    j->canonical = mode;
    return true;
}

bool next_report(job_shell *j, job_report *r, int ms)
{
    pollfd p = {j->reports, POLLIN, 0};
    // A hang-up also makes poll return 1; the read then yields 0 bytes and the result is false.
    return poll(&p, 1, ms) == 1 && read(j->reports, r, sizeof *r) == sizeof *r;
}

void finish_job_shell(job_shell *j)
{
    // The check matters: with job still -1, the negated value would address process 1 instead of a
    // group.
    if (j->job > 0)
        kill(-j->job, SIGKILL);
    // Closing this before waitpid wakes a shell blocked on its next command; in the reverse order
    // both would wait forever.
    if (j->commands >= 0)
        close(j->commands);
    if (j->shell > 0)
        waitpid(j->shell, nullptr, 0);
    for (int fd : {j->reports, j->out})
        if (fd >= 0)
            close(fd);
    close_pty(&j->tty);
    j->shell = j->job = -1;
    j->commands = j->reports = j->out = -1;
}
