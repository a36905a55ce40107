// SPDX-License-Identifier: BSD-2-Clause
#include "client/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/log.h"

namespace {

bool reported = false;

constexpr size_t block_size = 64 * 1024;
char block[block_size];
size_t block_len = 0;
int write_error = 0; // errno of the first failed write of the block
int terminal = -1;   // output_is_terminal's answer; -1 until asked
bool flush_at_exit_set = false;

// The block's last rows must not be lost when the run ends through exit()
// (the time-out does): stdio flushes its own buffer there too.
void flush_at_exit()
{
    flush_output();
}

} // namespace

bool open_standard_descriptors()
{
    int null_fd = -1;
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        if (null_fd < 0)
            null_fd = open("/dev/null", O_RDWR); // the lowest free number: fd
        if (null_fd < 0)
            return false;
        if (null_fd != fd && dup2(null_fd, fd) < 0)
            return false;
    }
    if (null_fd > 2)
        close(null_fd);
    return true;
}

char *output_room(size_t len)
{
    if (!flush_at_exit_set) {
        std::atexit(flush_at_exit);
        flush_at_exit_set = true;
    }
    if (block_len + len > block_size)
        flush_output();
    return block + block_len;
}

bool output_commit(size_t len)
{
    block_len += len;
    if (output_is_terminal())
        flush_output();
    return write_error == 0;
}

bool flush_output()
{
    size_t done = 0;
    while (write_error == 0 && done < block_len) {
        ssize_t n = write(STDOUT_FILENO, block + done, block_len - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n == 0)
            write_error = EIO; // no progress: give up rather than spin
        else if (errno != EINTR)
            write_error = errno;
    }
    block_len = 0;
    return write_error == 0;
}

bool output_is_terminal()
{
    if (terminal < 0)
        terminal = isatty(STDOUT_FILENO) != 0;
    return terminal != 0;
}

bool output_failed(bool stdio)
{
    bool stdio_failed = stdio && std::ferror(stdout) != 0;
    if (write_error == 0 && !stdio_failed)
        return false;
    // For stdio, errno still holds the failed write's error: the check
    // follows it.
    if (!reported)
        write_log("can't write output: %s", std::strerror(write_error != 0 ? write_error : errno));
    reported = true;
    return true;
}

int finish_output(int status, bool stdio)
{
    flush_output();
    if (stdio)
        std::fflush(stdout); // a failure sets the error indicator
    return output_failed(stdio) ? 1 : status;
}
