// SPDX-License-Identifier: BSD-2-Clause
#include "tests/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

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
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

bool wait_for_text(const pty &t, const std::string &text, std::string *seen, int ms)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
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
    drain(tty, &seen, 200);
    close_pty(&tty);
    *shown = lines_of(seen);
    return r;
}
