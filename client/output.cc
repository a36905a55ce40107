// SPDX-License-Identifier: BSD-2-Clause
#include "client/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "channel/frame.h"
#include "client/exit_status.h"
#include "util/log.h"
#include "util/write_whole.h"

namespace {

bool reported = false;

constexpr size_t block_size = 64 * 1024;
char block[block_size];
size_t block_len = 0;
int write_error = 0; // errno of the first failed write of the block
int terminal = -1;   // output_is_terminal's answer; -1 until asked
bool hooks_set = false; // install_output_hooks has run
bool closed = false;    // finish_output has closed standard output

// The block's last rows must not be lost whichever exit() ends the run, as
// stdio would flush its own, even one that did not pass finish_output; and
// standard output is closed and checked there as at every other end.
void finish_at_exit()
{
    finish_output(status_failed);
}

// The reader of standard output has gone (head, grep -q): the run ends as
// a filter does whose reader left, by SIGPIPE and without a word, so the
// shell sees it. It is ignored for the run (a send to a closed socket and a
// write to a closed standard error stay ordinary errors), and the parent
// may have left it blocked.
void end_by_closed_pipe()
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPIPE, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGPIPE);
}

// Before a diagnostic: the rows that came before it come first.
void flush_before_log()
{
    flush_output();
}

// Before a receive waits for the daemon: what was received is out while
// the client waits.
// A write that fails here ends the run at once, as one in output_commit
// ends the listing, rather than after the wait.
void flush_before_wait()
{
    if (!flush_output())
        std::exit(finish_output(status_failed));
}

} // namespace

bool open_standard_descriptors()
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // Standard output is opened for reading only: every write to it
        // then fails with EBADF, so output that cannot be delivered is
        // reported as for any other lost write, and a run that prints
        // nothing does not notice.
        int null_fd = open("/dev/null", fd == STDOUT_FILENO ? O_RDONLY : O_RDWR);
        if (null_fd < 0)
            return false;
        // The lowest free number is fd, as the lower ones are open.
        if (null_fd != fd && (dup2(null_fd, fd) < 0 || close(null_fd) < 0))
            return false;
    }
    return true;
}

void install_output_hooks()
{
    if (hooks_set)
        return;
    std::atexit(finish_at_exit);
    before_log = flush_before_log;
    hooks_set = true;
}

char *output_room(size_t len)
{
    if (block_len + len > block_size)
        flush_output();
    return block + block_len;
}

bool output_commit(size_t len)
{
    block_len += len;
    if (output_is_terminal())
        flush_output();
    else if (hooks_set && block_len > 0)
        before_frame_wait = flush_before_wait; // asked for while there is something to flush
    return write_error == 0;
}

bool flush_output()
{
    if (write_error == 0 && block_len > 0 && !closed) {
        write_error = write_whole(STDOUT_FILENO, block, block_len);
        if (write_error == EPIPE)
            end_by_closed_pipe();
    }
    block_len = 0;
    // An empty block needs no flush: the frame layer then makes no poll
    // before its reads to find out whether it will wait.
    before_frame_wait = nullptr;
    return write_error == 0;
}

bool output_is_terminal()
{
    if (terminal < 0)
        terminal = isatty(STDOUT_FILENO) != 0;
    return terminal != 0;
}

bool report_lost_output()
{
    if (write_error == 0)
        return false;
    if (!reported)
        write_log("can't write output: %s", std::strerror(write_error));
    reported = true;
    return true;
}

int finish_output(int status)
{
    flush_output();
    // A file system may report a lost write only here (NFS does).
    if (!closed && close(STDOUT_FILENO) != 0 && write_error == 0)
        write_error = errno;
    closed = true;
    return report_lost_output() ? status_failed : status;
}
