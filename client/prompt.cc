// SPDX-License-Identifier: BSD-2-Clause
#include "client/prompt.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "client/line_reader.h"
#include "util/wipe.h"
#include "util/write_whole.h"

namespace {

// What the signal handlers need to put the terminal back, to quiet it
// again after a stop, and to wipe what was typed; set before the handlers
// are installed.
int tty_fd = -1;
termios tty_saved;
termios tty_quiet;
char *typed_buf = nullptr;
size_t typed_size = 0;

// The signals whose default action ends the process and which a program
// can catch: each one ends it at the prompt only after the terminal is put
// back and the typed characters are wiped.
const int ending_signals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGPOLL
    SIGPOLL, // where it exists, its default action ends the process
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
constexpr int ending_count = sizeof ending_signals / sizeof ending_signals[0];

// Room for those and the real-time signals, whose default action ends the
// process too.
constexpr int max_caught = ending_count + 64;

struct caught_signals {
    int sig[max_caught];
    struct sigaction old[max_caught];
    int count;
};

extern "C" void restore_and_die(int sig)
{
    // tcsetattr, the volatile stores of wipe and raise are
    // async-signal-safe. SA_RESETHAND has put back the default action, so
    // the raised signal ends the program as it would have without us, once
    // this handler returns.
    tcsetattr(tty_fd, TCSANOW, &tty_saved);
    if (typed_buf != nullptr)
        wipe(typed_buf, typed_size);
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

void catch_one(caught_signals *c, int sig, const struct sigaction &sa)
{
    if (c->count == max_caught)
        return;
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
        return; // a signal the caller ignores (nohup, a background job) stays ignored
    if (sigaction(sig, &sa, nullptr) != 0)
        return;
    c->sig[c->count] = sig;
    c->old[c->count] = old;
    c->count++;
}

void catch_ending(caught_signals *c)
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = restore_and_die;
    sa.sa_flags = SA_RESETHAND;
    sigfillset(&sa.sa_mask); // one handler at a time
    c->count = 0;
    for (int sig : ending_signals)
        catch_one(c, sig, sa);
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++)
        catch_one(c, sig, sa);
#endif
}

void release_ending(const caught_signals *c)
{
    for (int i = 0; i < c->count; i++)
        sigaction(c->sig[i], &c->old[i], nullptr);
}

// Whole, even on a terminal left in non-blocking mode.
bool write_text(int fd, const char *text)
{
    return write_whole(fd, text, std::strlen(text)) == 0;
}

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
    typed_buf = buf;
    typed_size = size;
    caught_signals caught;
    catch_ending(&caught);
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
    release_ending(&caught);
    sigaction(SIGTSTP, &old_stop, nullptr);
    tty_fd = -1;
    typed_buf = nullptr;
    errno = e;
    return len;
}

} // namespace

long read_secret(const char *prompt, char *buf, size_t size)
{
    buf[0] = '\0';
    // A file, a pipe, /dev/null: nobody is there to be asked, and a prompt
    // from every cron job would be mailed. The line may come from a system
    // that ends lines with CR LF.
    if (!isatty(STDIN_FILENO))
        return read_text_line(STDIN_FILENO, buf, size);
    int fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        long len = read_quietly(fd, fd, prompt, buf, size);
        int e = errno;
        close(fd);
        errno = e;
        return len;
    }
    // A terminal that is not the controlling one (none at all, say): as
    // the C library's prompt does, ask on standard error.
    return read_quietly(STDIN_FILENO, STDERR_FILENO, prompt, buf, size);
}
