// SPDX-License-Identifier: BSD-2-Clause
#include "channel/channel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "channel/frame.h"

int control_socket = -1;
sender_fn current_sender = nullptr;

long channel_port(const char *port, bool datagram)
{
    const char *proto = datagram ? "udp" : "tcp";
    if (port == nullptr) {
        const servent *se = getservbyname("zezuzu", proto);
        return se != nullptr ? ntohs(static_cast<uint16_t>(se->s_port))
                             : static_cast<long>(default_control_port);
    }
    // Read like atoi, but keep only what matters, the low 16 bits and
    // whether the value is non-zero, so that no length of digits can
    // overflow. The blanks skipped are those of the "C" locale, tested here
    // rather than through the locale's tables.
    const char *p = port;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    unsigned long low = 0;
    bool nonzero = false;
    for (; *p >= '0' && *p <= '9'; p++) {
        low = (low * 10 + static_cast<unsigned long>(*p - '0')) & 0xffffu;
        nonzero = nonzero || *p != '0';
    }
    if (nonzero)
        return static_cast<long>(negative ? (0x10000u - low) & 0xffffu : low);
    const servent *se = getservbyname(port, proto);
    if (se == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return ntohs(static_cast<uint16_t>(se->s_port));
}

namespace {

// Fills *addr from a host text; returns 0, or a getaddrinfo error code.
int resolve(const char *host, unsigned flags, in_addr *addr)
{
    if (host == nullptr) {
        addr->s_addr = (flags & 3u) == channel_listen ? htonl(INADDR_ANY)
                                                      : htonl(INADDR_LOOPBACK);
        return 0;
    }
    // Only a valid dotted quad is taken as an address; anything else (such
    // as 300.1.1.1) is a name, never an address made up from it.
    if (inet_pton(AF_INET, host, addr) == 1)
        return 0;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = (flags & channel_datagram) ? SOCK_DGRAM : SOCK_STREAM;
    addrinfo *res = nullptr;
    int rc = getaddrinfo(host, nullptr, &hints, &res);
    if (rc != 0)
        return rc;
    addr->s_addr = reinterpret_cast<const sockaddr_in *>(res->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(res);
    return 0;
}

int fail_closing(int sock)
{
    int saved = errno;
    close_channel(sock);
    errno = saved;
    return -1;
}

// connect(), given up after timeout_ms (negative: the kernel's own limit).
// Returns 0, or -1 with errno (ETIMEDOUT when the time ran out).
int connect_within(int sock, const sockaddr *addr, socklen_t len, long long timeout_ms)
{
    if (timeout_ms < 0)
        return connect(sock, addr, len);
    int fl = fcntl(sock, F_GETFL);
    if (fl < 0 || fcntl(sock, F_SETFL, fl | O_NONBLOCK) < 0)
        return -1;
    if (connect(sock, addr, len) < 0) {
        if (errno != EINPROGRESS && errno != EINTR)
            return -1;
        timespec start;
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            long long spent = (now.tv_sec - start.tv_sec) * 1000LL +
                              (now.tv_nsec - start.tv_nsec) / 1000000;
            long long left = timeout_ms - spent;
            if (left <= 0) {
                errno = ETIMEDOUT;
                return -1;
            }
            pollfd p = {sock, POLLOUT, 0};
            int rc = poll(&p, 1, static_cast<int>(left < INT_MAX ? left : INT_MAX));
            if (rc > 0)
                break;
            if (rc < 0 && errno != EINTR)
                return -1;
        }
        int err = 0;
        socklen_t el = sizeof err;
        if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &el) < 0)
            return -1;
        if (err != 0) {
            errno = err;
            return -1;
        }
    }
    return fcntl(sock, F_SETFL, fl);
}

} // namespace

int open_channel(unsigned flags, const char *port, const char *host, int *resolve_error,
                 long long connect_timeout_ms)
{
    bool datagram = (flags & channel_datagram) != 0;
    long p = channel_port(port, datagram);
    if (p < 0)
        return -1;

    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(p));
    int rc = resolve(host, flags, &sa.sin_addr);
    if (rc != 0) {
        if (resolve_error != nullptr)
            *resolve_error = rc;
        errno = rc == EAI_SYSTEM && errno != 0 ? errno : EHOSTUNREACH;
        return -1;
    }

    int sock = socket(AF_INET, datagram ? SOCK_DGRAM : SOCK_STREAM, 0);
    if (sock < 0)
        return sock;
    // A fresh descriptor may reuse the number of one closed behind our back.
    forget_read_ahead(sock);

    const sockaddr *addr = reinterpret_cast<const sockaddr *>(&sa);
    if (flags & channel_listen) {
        int one = 1;
        if (setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) < 0)
            return fail_closing(sock);
        int fl = fcntl(sock, F_GETFL);
        if (fl >= 0)
            fcntl(sock, F_SETFL, fl | O_NONBLOCK);
        if (bind(sock, addr, sizeof sa) < 0)
            return fail_closing(sock);
        if (!datagram && listen(sock, 4) < 0)
            return fail_closing(sock);
    } else if (connect_within(sock, addr, sizeof sa, connect_timeout_ms) < 0) {
        return fail_closing(sock);
    }
    current_sender = send_frame;
    return sock;
}

int accept_channel(int listen_sock)
{
    if (listen_sock < 0) {
        errno = EBADF;
        return -1;
    }
    int fd;
    do
        fd = accept(listen_sock, nullptr, nullptr);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0)
        forget_read_ahead(fd);
    return fd;
}

void close_channel(int sock)
{
    if (sock < 0)
        return;
    forget_read_ahead(sock);
    close(sock);
}

void shutdown_channel(int sock)
{
    if (sock < 0)
        return;
    shutdown(sock, SHUT_RDWR);
    close_channel(sock);
}
