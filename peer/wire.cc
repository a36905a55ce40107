// SPDX-License-Identifier: BSD-2-Clause
#include "peer/wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>

// Builds payload text and length-prefixed frames in memory, and opens loopback sockets on a port
// read back from the kernel.
std::string texts(const std::vector<std::string> &list)
{
    std::string s;
    for (const std::string &x : list)
        s += x + '\0';
    return s;
}

std::string frame_of(const std::string &body)
{
    std::string f;
    // A 300-byte body gets the prefix 2c 01; only 16 bits of the size fit.
    f += static_cast<char>(body.size() & 0xff);
    f += static_cast<char>((body.size() >> 8) & 0xff);
    return f + body;
}

int listen_on_free_port(unsigned *port, int type)
{
    int fd = socket(AF_INET, type, 0);
    if (fd < 0)
        return -1;
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    sockaddr *addr = reinterpret_cast<sockaddr *>(&sa);
    if (bind(fd, addr, sizeof sa) < 0 || (type == SOCK_STREAM && listen(fd, 16) < 0) ||
        getsockname(fd, addr, &len) < 0) {
        // close may overwrite errno, so the failing call's value is kept for the caller.
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    *port = ntohs(sa.sin_port);
    return fd;
}
