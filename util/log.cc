// SPDX-License-Identifier: BSD-2-Clause
#include "util/log.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "util/terminal.h"

void (*before_log)() = nullptr;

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

int write_log(const char *format, ...)
{
    char text[512];
    va_list ap;

    va_start(ap, format);
    std::vsnprintf(text, sizeof text - 1, format, ap);
    va_end(ap);
    // A diagnostic is one line, whatever a daemon's text or a file name
    // holds; on a terminal no control character reaches it either.
    size_t len = std::strlen(text);
    if (isatty(STDERR_FILENO)) {
        mask_for_terminal(text, len);
    } else {
        for (size_t i = 0; i < len; i++)
            if (text[i] == '\n' || text[i] == '\r')
                text[i] = '?';
    }
    // The text was an argument, never a format: a '%' in it prints as is.
    // At most 510 characters came, so the line end fits behind them.
    text[len] = '.';
    text[len + 1] = '\n';
    if (before_log != nullptr)
        before_log();
    return write_whole(STDERR_FILENO, text, len + 2) == 0 ? static_cast<int>(len + 2) : -1;
}
