// SPDX-License-Identifier: BSD-2-Clause
#include "util/write_whole.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

// Loops on write, with done counting the bytes taken so far; after a wait or an interruption the
// same remainder is offered again. A len of 0 returns 0 without calling write.
int write_whole(int fd, const char *buf, size_t len)
{
    size_t done = 0;
    while (done < len) {
        ssize_t n = write(fd, buf + done, len - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n == 0) {
            return EIO; // no progress: give up rather than spin
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd p = {fd, POLLOUT, 0};
            if (poll(&p, 1, -1) < 0 && errno != EINTR)
                return errno;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}
