// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_FUZZ_FEED_H
#define TCMD_FUZZ_FEED_H

// What the fuzz targets that drive a socket share.

#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

// Writes all of data into the stream socket fd ahead of time, without
// blocking, then shuts down the sending side, so that a receive at the
// other end finds every byte and then end of file and never waits (a wait
// would last the client's whole time-out). Returns false, nothing
// promised, when the socket buffer cannot take it all: the caller skips
// such an input rather than hang.
inline bool feed_stream(int fd, const uint8_t *data, size_t len)
{
    int size = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    size_t off = 0;
    while (off < len) {
        ssize_t n = send(fd, data + off, len - off, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        off += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    return true;
}

#endif
