// SPDX-License-Identifier: BSD-2-Clause
#include "client/line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

line_read start_line(char *buf, size_t size)
{
    buf[0] = '\0';
    return line_read{buf, size, 0, size > 1 ? line_end::open : line_end::full};
}

bool take_char(line_read *r, char c)
{
    if (c == '\n' || c == '\0') {
        r->end = c == '\n' ? line_end::line_feed : line_end::nul;
        return true;
    }
    if (r->len + 1 < r->size) {
        r->buf[r->len++] = c;
        r->buf[r->len] = '\0';
    }
    if (r->len + 1 >= r->size)
        r->end = line_end::full;
    return r->end != line_end::open;
}

namespace {

// Reads one byte: 1, 0 at the end of input, -1 with errno. An interrupted
// read is made again, and one that would block waits for input, as a
// parent may hand over a descriptor in non-blocking mode.
int read_byte(int fd, char *c)
{
    for (;;) {
        ssize_t n = read(fd, c, 1);
        if (n >= 0)
            return static_cast<int>(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, -1) < 0 && errno != EINTR)
                return -1;
        } else if (errno != EINTR) {
            return -1;
        }
    }
}

// Reads into r until its line ends; false when a read fails.
bool read_into(int fd, line_read *r)
{
    while (r->end == line_end::open) {
        char c;
        int n = read_byte(fd, &c);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        take_char(r, c);
    }
    return true;
}

} // namespace

long read_line(int fd, char *buf, size_t size)
{
    line_read r = start_line(buf, size);
    if (!read_into(fd, &r))
        return -1;
    return static_cast<long>(r.len);
}

long read_text_line(int fd, char *buf, size_t size)
{
    line_read r = start_line(buf, size);
    if (!read_into(fd, &r))
        return -1;
    if (r.len == 0 || buf[r.len - 1] != '\r')
        return static_cast<long>(r.len);
    bool line_feed = r.end == line_end::line_feed;
    char c;
    if (r.end == line_end::full) {
        int n = read_byte(fd, &c);
        if (n < 0)
            return -1;
        line_feed = n == 1 && c == '\n';
    }
    if (line_feed)
        buf[--r.len] = '\0';
    return static_cast<long>(r.len);
}
