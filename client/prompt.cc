// SPDX-License-Identifier: BSD-2-Clause
#include "client/prompt.h"

#include <fcntl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "client/line_reader.h"
#include "client/prompt_mode.h"
#include "util/wipe.h"
#include "util/write_whole.h"

namespace {

// What the signal handlers need to put the terminal back and to wipe what
// was typed. tty_saved is the mode read last; while quiet is set, the
// terminal is in the password's mode and tty_saved is the mode to put
// back. resumed tells the reading loop that the process was continued
// after a stop, so the mode must be read again; handed_back, that a stop
// it caught gave the terminal back. Either way the password is asked for
// again.
int tty_fd = -1;
bool job_control = false; // tty_fd is the controlling terminal
termios tty_saved;
termios tty_quiet;
volatile sig_atomic_t quiet = 0;
volatile sig_atomic_t resumed = 0;
volatile sig_atomic_t handed_back = 0;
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

// Room for those, the real-time signals, whose default action ends the
// process too, the three stops a program can catch and the continue.
constexpr int max_caught = ending_count + 64 + 4;

struct caught_signals {
    int sig[max_caught];
    struct sigaction old[max_caught];
    int count;
};

// Whether the terminal is ours to change: a job in the background changes
// nothing (async-signal-safe).
bool in_foreground()
{
    return !job_control || tcgetpgrp(tty_fd) == getpgrp();
}

// Puts back the mode read last, when echo is off (async-signal-safe).
void restore_mode(int when)
{
    if (quiet && in_foreground()) {
        tcsetattr(tty_fd, when, &tty_saved);
        quiet = 0;
    }
}

// What a signal that takes the prompt away does first (async-signal-safe:
// tcsetattr, tcflush and the volatile stores of wipe). The keys typed and
// not yet read are dropped, so that the shell that gets the terminal next
// does not read part of the password as its own command line; a job in
// the background leaves them, as a flush would stop it.
void give_terminal_back()
{
    restore_mode(TCSANOW);
    if (in_foreground())
        tcflush(tty_fd, TCIFLUSH);
    if (typed_buf != nullptr)
        wipe(typed_buf, typed_size);
}

extern "C" void restore_and_die(int sig)
{
    // SA_RESETHAND has put back the default action, so the raised signal
    // ends the program as it would have without us, once this handler
    // returns.
    give_terminal_back();
    raise(sig);
}

// Ctrl-Z at the prompt, or a stop for the terminal: the shell gets its
// terminal back as it was; the reading loop asks again once the job is
// continued and owns the terminal.
extern "C" void restore_and_stop(int sig)
{
    int saved = errno;
    give_terminal_back();
    handed_back = 1;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
    raise(sig); // pending while this handler runs; taken at the unblock
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    // Continued.
    sa.sa_handler = restore_and_stop;
    sigaction(sig, &sa, nullptr);
    errno = saved;
}

// Continued after any stop, also one that could not be caught.
extern "C" void note_resumed(int)
{
    resumed = 1;
}

void catch_one(caught_signals *c, int sig, const struct sigaction &sa, bool keep_ignored)
{
    if (c->count == max_caught)
        return;
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0 || (keep_ignored && old.sa_handler == SIG_IGN))
        return; // a signal the caller ignores (nohup, a background job) stays ignored
    if (sigaction(sig, &sa, nullptr) != 0)
        return;
    c->sig[c->count] = sig;
    c->old[c->count] = old;
    c->count++;
}

void catch_all(caught_signals *c)
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = restore_and_die;
    sa.sa_flags = SA_RESETHAND;
    sigfillset(&sa.sa_mask); // one handler at a time
    c->count = 0;
    for (int sig : ending_signals)
        catch_one(c, sig, sa, true);
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++)
        catch_one(c, sig, sa, true);
#endif
    std::memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = restore_and_stop;
    const int stops[] = {SIGTSTP, SIGTTIN, SIGTTOU};
    for (int sig : stops)
        catch_one(c, sig, sa, true); // a stop the caller ignores stays ignored
    sa.sa_handler = note_resumed;
    catch_one(c, SIGCONT, sa, false);
}

void release_all(const caught_signals *c)
{
    for (int i = c->count; i-- > 0;)
        sigaction(c->sig[i], &c->old[i], nullptr);
}

// Whole, even on a terminal left in non-blocking mode.
bool write_text(int fd, const char *text)
{
    return write_whole(fd, text, std::strlen(text)) == 0;
}

// The stop and the continue, blocked while the reading loop is not
// waiting, so that neither comes between its look at the terminal and
// what it does about it.
sigset_t stop_signals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGCONT);
    return set;
}

// Until the process group owns the terminal: a job in the background
// stops, as a read from the terminal would stop it, and looks again once
// continued. Where a read would fail instead (SIGTTIN ignored or blocked,
// or nobody left to continue the job), this fails with EIO. Called with
// the stop signals blocked.
bool wait_for_foreground(const sigset_t &unblocked)
{
    for (;;) {
        if (!job_control)
            return true;
        pid_t owner = tcgetpgrp(tty_fd);
        if (owner < 0)
            return false;
        if (owner == getpgrp())
            return true;
        resumed = 0;
        kill(0, SIGTTIN);
        sigset_t blocked;
        sigprocmask(SIG_SETMASK, &unblocked, &blocked); // the continue's handler runs
        sigprocmask(SIG_SETMASK, &blocked, nullptr);
        if (!resumed) {
            errno = EIO;
            return false;
        }
    }
}

bool same_mode(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Sets the password's mode from the terminal's mode as it is now, in the
// foreground. After a stop that could not be caught (SIGSTOP) the mode
// may still be the one this set: then the mode to put back stays the one
// read before. The flush drops what was typed (and echoed) before the
// prompt shows. A stop for the terminal that comes meanwhile is left to
// the reading loop, which starts again.
bool go_quiet(const sigset_t &unblocked)
{
    if (!wait_for_foreground(unblocked))
        return false;
    termios now;
    if (tcgetattr(tty_fd, &now) != 0)
        return false;
    int done;
    if (quiet && same_mode(now, tty_quiet)) {
        done = tcflush(tty_fd, TCIFLUSH);
    } else {
        quiet = 0;
        tty_saved = now;
        tty_quiet = prompt_mode(now);
        quiet = 1;
        done = tcsetattr(tty_fd, TCSAFLUSH, &tty_quiet);
    }
    if (done == 0)
        return true;
    if (errno != EINTR)
        return false;
    handed_back = 1;
    return true;
}

// The line end for out, as its terminal shows one.
const char *line_end(int out)
{
    termios mode;
    return tcgetattr(out, &mode) == 0 ? prompt_line_end(mode) : "\n";
}

// Reads the line from the terminal with echo off, a byte at a time and
// only once one is ready, so that a stop or a continue is taken while it
// waits and never between turning echo off and reading. The prompt shows
// once echo is off, so nothing typed after it is echoed. After a stop the
// password is typed again whole: what was read of it is wiped, and the
// prompt shows again on a line of its own once the terminal is quiet.
long read_in_quiet(int out, const char *prompt, line_read *line, const sigset_t &unblocked)
{
    bool shown = false;
    long len = -1;
    for (;;) {
        if (!quiet || resumed || handed_back) {
            bool again = resumed || handed_back;
            resumed = 0;
            handed_back = 0;
            if (again) {
                wipe(line->buf, line->size);
                *line = start_line(line->buf, line->size);
            }
            if (!go_quiet(unblocked))
                break;
            if (resumed || handed_back)
                continue;
            if (again && shown) {
                if (!write_text(out, line_end(out)))
                    break;
                shown = false;
            }
        }
        if (!shown) {
            if (!write_text(out, prompt))
                break;
            shown = true;
        }
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(tty_fd, &ready);
        if (pselect(tty_fd + 1, &ready, nullptr, nullptr, nullptr, &unblocked) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // With a byte ready pselect takes no pending signal, so a continue
        // held back since a stop outside it would come only after the line:
        // taken here, before a byte is read in a mode not read afresh.
        sigset_t blocked;
        sigprocmask(SIG_SETMASK, &unblocked, &blocked);
        sigprocmask(SIG_SETMASK, &blocked, nullptr);
        if (resumed)
            continue;
        char c;
        ssize_t n = read(tty_fd, &c, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n < 0)
            break;
        if (n == 0 || take_char(line, c)) {
            len = static_cast<long>(line->len);
            break;
        }
    }
    if (shown) {
        int e = errno;
        write_text(out, line_end(out));
        errno = e;
    }
    return len;
}

// The prompt on a terminal: in is read with echo off, the prompt and the
// closing line end go to out. controlling: in is the controlling terminal,
// whose owner changes with job control.
long read_quietly(int in, int out, bool controlling, const char *prompt, char *buf,
                  size_t size)
{
    line_read line = start_line(buf, size);
    tty_fd = in;
    job_control = controlling;
    typed_buf = buf;
    typed_size = size;
    quiet = 0;
    resumed = 0;
    sigset_t stops = stop_signals();
    sigset_t entry_mask;
    sigprocmask(SIG_BLOCK, &stops, &entry_mask);
    sigset_t unblocked = entry_mask;
    sigdelset(&unblocked, SIGTSTP);
    sigdelset(&unblocked, SIGCONT);
    caught_signals caught;
    catch_all(&caught);
    long len = read_in_quiet(out, prompt, &line, unblocked);
    int e = errno;
    restore_mode(TCSAFLUSH);
    // A stop that came after the line is taken with the caller's action,
    // once the terminal is put back.
    release_all(&caught);
    sigprocmask(SIG_SETMASK, &entry_mask, nullptr);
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
        long len = read_quietly(fd, fd, true, prompt, buf, size);
        int e = errno;
        close(fd);
        errno = e;
        return len;
    }
    // A terminal that is not the controlling one (none at all, say): as
    // the C library's prompt does, ask on standard error.
    return read_quietly(STDIN_FILENO, STDERR_FILENO, false, prompt, buf, size);
}
