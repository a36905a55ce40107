// SPDX-License-Identifier: BSD-2-Clause
#include "client/prompt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

// What the signal handlers need to put the terminal back, and to quiet it
// again after a stop; set before the handlers are installed.
int tty_fd = -1;
termios tty_saved;
termios tty_quiet;

const int fatal_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int fatal_count = sizeof fatal_signals / sizeof fatal_signals[0];

extern "C" void restore_and_die(int sig)
{
    // tcsetattr and raise are async-signal-safe. SA_RESETHAND has put back
    // the default action, so the raised signal ends the program as it
    // would have without us.
    tcsetattr(tty_fd, TCSANOW, &tty_saved);
    raise(sig);
}

extern "C" void restore_and_stop(int sig);

void catch_stop()
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = restore_and_stop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTSTP, &sa, nullptr);
}

// Ctrl-Z at the prompt: the shell gets its terminal back with echo on, and
// echo goes off again when the program is continued.
extern "C" void restore_and_stop(int sig)
{
    int saved = errno;
    tcsetattr(tty_fd, TCSANOW, &tty_saved);
    signal(sig, SIG_DFL);
    raise(sig); // pending while this handler runs; taken at the unblock
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    // Continued.
    catch_stop();
    tcsetattr(tty_fd, TCSANOW, &tty_quiet);
    errno = saved;
}

void catch_fatal(struct sigaction old[fatal_count])
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = restore_and_die;
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < fatal_count; i++)
        sigaddset(&sa.sa_mask, fatal_signals[i]);
    for (int i = 0; i < fatal_count; i++) {
        sigaction(fatal_signals[i], &sa, &old[i]);
        // A signal the caller ignores (nohup, a background job) stays ignored.
        if (old[i].sa_handler == SIG_IGN)
            sigaction(fatal_signals[i], &old[i], nullptr);
    }
}

void release_fatal(const struct sigaction old[fatal_count])
{
    for (int i = 0; i < fatal_count; i++)
        sigaction(fatal_signals[i], &old[i], nullptr);
}

bool write_text(int fd, const char *text)
{
    size_t len = std::strlen(text);
    while (len > 0) {
        ssize_t n = write(fd, text, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        text += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

long read_line(int fd, char *buf, size_t size)
{
    size_t len = 0;
    for (;;) {
        char c;
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            buf[len] = '\0';
            return -1;
        }
        if (n == 0 || c == '\n')
            break;
        if (len + 1 < size)
            buf[len++] = c;
    }
    buf[len] = '\0';
    return static_cast<long>(len);
}

namespace {

// The prompt on a terminal: in is read with echo off, the prompt and the
// closing line end go to out.
long read_quietly(int in, int out, const char *prompt, char *buf, size_t size)
{
    termios quiet;
    if (tcgetattr(in, &tty_saved) < 0)
        return -1;
    tty_fd = in;
    quiet = tty_saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    tty_quiet = quiet;
    struct sigaction old[fatal_count];
    catch_fatal(old);
    struct sigaction old_stop;
    sigaction(SIGTSTP, nullptr, &old_stop);
    // A stop the caller ignores stays ignored.
    if (old_stop.sa_handler != SIG_IGN)
        catch_stop();
    // Echo goes off before the prompt shows, so nothing typed after it is
    // echoed; the flush drops what was typed (and echoed) before.
    long len = -1;
    if (tcsetattr(in, TCSAFLUSH, &quiet) == 0 && write_text(out, prompt)) {
        len = read_line(in, buf, size);
        int e = errno;
        write_text(out, "\n");
        errno = e;
    }
    int e = errno;
    tcsetattr(in, TCSAFLUSH, &tty_saved);
    release_fatal(old);
    sigaction(SIGTSTP, &old_stop, nullptr);
    tty_fd = -1;
    errno = e;
    return len;
}

} // namespace

long read_secret(const char *prompt, char *buf, size_t size)
{
    buf[0] = '\0';
    int fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        long len = read_quietly(fd, fd, prompt, buf, size);
        int e = errno;
        close(fd);
        errno = e;
        return len;
    }
    // No controlling terminal (cron, a remote command): as the C library's
    // prompt does, ask on standard error and read standard input. A file
    // cannot be asked, and a prompt from every cron job would be mailed.
    if (isatty(STDIN_FILENO))
        return read_quietly(STDIN_FILENO, STDERR_FILENO, prompt, buf, size);
    struct stat st;
    bool ask = fstat(STDIN_FILENO, &st) != 0 || !S_ISREG(st.st_mode);
    if (ask)
        write_text(STDERR_FILENO, prompt);
    long len = read_line(STDIN_FILENO, buf, size);
    int e = errno;
    if (ask)
        write_text(STDERR_FILENO, "\n"); // keeps each diagnostic a line of its own
    errno = e;
    return len;
}
