// SPDX-License-Identifier: BSD-2-Clause
#include "client/line_reader.h"

#include <unistd.h>

#include <cerrno>

namespace {

// read_line; when strip_cr, a CR right before the LF is removed with it,
// unless characters were dropped before them.
long read_line_as(int fd, char *buf, size_t size, bool strip_cr)
{
    size_t len = 0;
    bool whole = true;
    for (;;) {
        char c;
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            buf[len] = '\0';
            return -1;
        }
        if (n == 0)
            break;
        if (c == '\n') {
            if (strip_cr && whole && len > 0 && buf[len - 1] == '\r')
                len--; // the terminator below overwrites it
            break;
        }
        if (len + 1 < size)
            buf[len++] = c;
        else
            whole = false;
    }
    buf[len] = '\0';
    return static_cast<long>(len);
}

} // namespace

long read_line(int fd, char *buf, size_t size)
{
    return read_line_as(fd, buf, size, false);
}

long read_text_line(int fd, char *buf, size_t size)
{
    return read_line_as(fd, buf, size, true);
}
