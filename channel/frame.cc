// SPDX-License-Identifier: BSD-2-Clause
#include "channel/frame.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "channel/clock.h"
#include "channel/read_ahead.h"
#include "util/alloc.h"

int send_frame_to(int sock, const void *data, size_t len, const sockaddr_in *addr)
{
    if (sock < 0) {
        errno = EBADF;
        return -1;
    }
    if (len == 0)
        return 0;
    if (len > frame_max_body) {
        errno = EMSGSIZE;
        return -1;
    }
    // A message of the control protocol fits on the stack; only a larger
    // frame needs the heap.
    unsigned char small[2050];
    size_t total = len + frame_prefix_size;
    unsigned char *block =
        total <= sizeof small ? small : static_cast<unsigned char *>(xmalloc(total));
    block[0] = static_cast<unsigned char>(len & 0xff);
    block[1] = static_cast<unsigned char>(len >> 8);
    std::memcpy(block + frame_prefix_size, data, len);
    // One call for prefix and body, so a frame never straddles two sends.
    ssize_t n = addr != nullptr ? sendto(sock, block, total, 0,
                                         reinterpret_cast<const sockaddr *>(addr), sizeof *addr)
                                : send(sock, block, total, 0);
    if (block != small) {
        int saved = errno;
        std::free(block);
        errno = saved;
    }
    return static_cast<int>(n);
}

int send_frame(int sock, const void *data, size_t len)
{
    return send_frame_to(sock, data, len, nullptr);
}

void (*before_frame_wait)() = nullptr;

namespace {

// The deadline of one receive. It is fixed when the receive first has to
// wait, so a frame already read ahead costs no look at the clock.
struct deadline {
    long long timeout_ms;
    long long at_ms; // on now_ms's clock; -1 until fixed
};

// Waits until fd is readable, at most until the deadline due (null: no
// deadline; a timeout of 0 only looks). Returns 1 readable, 0 time is up,
// -1 error.
int wait_readable(int fd, deadline *due)
{
    if (due != nullptr && due->at_ms < 0)
        due->at_ms = now_ms() + due->timeout_ms;
    for (;;) {
        int timeout = -1;
        if (due != nullptr) {
            long long left = due->at_ms - now_ms();
            timeout = left <= 0 ? 0 : left > INT_MAX ? INT_MAX : static_cast<int>(left);
        }
        pollfd p = {fd, POLLIN, 0};
        int rc = poll(&p, 1, timeout);
        if (rc > 0)
            return 1;
        if (rc == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

// Makes sure a recv on the slot's socket waits no longer than due leaves,
// fixing the deadline first if need be. The socket's own time-out
// (SO_RCVTIMEO) saves a poll before every read; it is set only when it
// would outlast the deadline, so it moves down and is seldom set. A recv
// that it ends early is followed by a poll for the rest (read_some).
// Returns 1 to go on, 0 when the time is up, -1 on an error.
int bound_recv(read_ahead *ra, deadline *due)
{
    long long now = now_ms();
    if (due->at_ms < 0)
        due->at_ms = now + due->timeout_ms;
    long long left = due->at_ms - now;
    // Out of time: what has come in all the same is still taken.
    if (left <= 0)
        return wait_readable(ra->fd, due);
    if (ra->recv_limit_ms == 0 || ra->recv_limit_ms > left) {
        timeval tv;
        tv.tv_sec = static_cast<time_t>(left / 1000);
        tv.tv_usec = static_cast<suseconds_t>(left % 1000 * 1000);
        // Without the option a poll makes sure the recv will not wait.
        if (setsockopt(ra->fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
            return wait_readable(ra->fd, due);
        ra->recv_limit_ms = left;
    }
    return 1;
}

// One consuming read into dst: >0 bytes, 0 closed, -1 error (ETIMEDOUT when
// the time is up).
ssize_t read_some(read_ahead *ra, void *dst, size_t len, deadline *due)
{
    for (;;) {
        if (due != nullptr) {
            int rc = bound_recv(ra, due);
            if (rc == 0)
                errno = ETIMEDOUT;
            if (rc <= 0)
                return -1;
        }
        ssize_t n = recv(ra->fd, dst, len, 0);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        // The socket's time-out ran out (perhaps before ours), or the
        // descriptor is in non-blocking mode (one accepted from a listening
        // channel inherits it on the BSDs): wait for data, then read again.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            int rc = wait_readable(ra->fd, due);
            if (rc == 0)
                errno = ETIMEDOUT;
            if (rc <= 0)
                return -1;
            continue;
        }
        return -1;
    }
}

// recv, taken up again when a signal interrupts it; EWOULDBLOCK is told
// as EAGAIN.
ssize_t recv_again(int fd, void *dst, size_t len, int flags)
{
    for (;;) {
        ssize_t n = recv(fd, dst, len, flags);
        if (n >= 0)
            return n;
        if (errno == EWOULDBLOCK)
            errno = EAGAIN;
        if (errno != EINTR)
            return -1;
    }
}

// One consuming read into dst of what is ready, never waiting: >0 bytes,
// 0 closed, -1 error (EAGAIN when nothing is ready).
ssize_t read_ready(int fd, void *dst, size_t len)
{
    deadline look = {0, -1};
    int rc = wait_readable(fd, &look);
    if (rc == 0)
        errno = EAGAIN;
    if (rc <= 0)
        return -1;
    return recv_again(fd, dst, len, 0);
}

// One consuming read of what is ready, never waiting: >0 bytes, 0 closed,
// -1 error (EAGAIN when nothing is ready). Where the system has no flag
// for a single receive that does not wait, a zero-time poll asks first.
ssize_t read_at_once(int fd, void *dst, size_t len)
{
#ifdef MSG_DONTWAIT
    return recv_again(fd, dst, len, MSG_DONTWAIT);
#else
    return read_ready(fd, dst, len);
#endif
}

// read_some with the hook set: what is ready is taken without waiting, and
// only a receive that would wait calls the hook first, so a listing whose
// rows keep coming costs no system call beyond its reads.
ssize_t read_before_wait(read_ahead *ra, void *dst, size_t len, deadline *due)
{
    ssize_t n = read_at_once(ra->fd, dst, len);
    if (n >= 0 || errno != EAGAIN)
        return n;
    before_frame_wait();
    return read_some(ra, dst, len, due);
}

// Reads more into the slot: waiting (until due, when given) or, when wait
// is false, only what is ready. Returns the count read, 0 closed, -1 error.
ssize_t fill(read_ahead *ra, deadline *due, bool wait)
{
    if (ra->start == ra->end) {
        ra->start = ra->end = 0;
    } else if (ra->end == read_ahead_size) {
        std::memmove(ra->data, ra->data + ra->start, ra->end - ra->start);
        ra->end -= ra->start;
        ra->start = 0;
    }
    unsigned char *dst = ra->data + ra->end;
    size_t room = read_ahead_size - ra->end;
    ssize_t n = !wait                         ? read_ready(ra->fd, dst, room)
                : before_frame_wait == nullptr ? read_some(ra, dst, room, due)
                                               : read_before_wait(ra, dst, room, due);
    if (n > 0)
        ra->end += static_cast<size_t>(n);
    return n;
}

size_t body_length(const unsigned char *prefix)
{
    return static_cast<size_t>(prefix[0]) | static_cast<size_t>(prefix[1]) << 8;
}

// A datagram is a whole frame: what does not fit is discarded with it.
int recv_datagram(read_ahead *ra, unsigned char *buf, size_t cap, deadline *due, bool wait)
{
    ssize_t got = wait ? read_some(ra, buf, cap, due) : read_ready(ra->fd, buf, cap);
    if (got <= 0)
        return static_cast<int>(got);
    if (static_cast<size_t>(got) < frame_prefix_size)
        return 0;
    size_t len = body_length(buf);
    size_t came = static_cast<size_t>(got) - frame_prefix_size;
    size_t body = len < came ? len : came;
    if (body == 0)
        return 0;
    std::memmove(buf, buf + frame_prefix_size, body);
    return static_cast<int>(body);
}

// A stream: the frame is gathered in the read-ahead, which holds the
// largest, and handed out once whole (or once the peer has closed). A
// receive that may not wait leaves what came of it there for the next.
// A frame longer than buf is gathered whole all the same and its rest
// dropped: read as the next frame, it would stand in for the reply that
// really comes next.
int recv_stream(read_ahead *ra, unsigned char *buf, size_t cap, deadline *due, bool wait)
{
    while (ra->end - ra->start < frame_prefix_size) {
        ssize_t n = fill(ra, due, wait);
        if (n <= 0)
            return static_cast<int>(n);
    }
    size_t len = body_length(ra->data + ra->start);
    if (len == 0)
        return 0; // left unread, so the stream reads as closed from here on

    size_t whole = len + frame_prefix_size;
    bool closed = false;
    while (ra->end - ra->start < whole && !closed) {
        ssize_t n = fill(ra, due, wait);
        if (n < 0)
            return -1;
        closed = n == 0;
    }
    // A connection that closes inside the frame hands out what came.
    size_t got = ra->end - ra->start < whole ? ra->end - ra->start : whole;
    const unsigned char *frame = ra->data + ra->start;
    ra->start += got;
    size_t kept = got < cap ? got : cap;
    if (kept <= frame_prefix_size)
        return 0;
    size_t body = kept - frame_prefix_size;
    std::memcpy(buf, frame + frame_prefix_size, body);
    // Behind the body stand the last two bytes read, as if the frame had
    // been read whole into buf and the body moved over its prefix.
    buf[body] = frame[body];
    buf[body + 1] = frame[body + 1];
    return static_cast<int>(body);
}

int receive(int sock, void *buf, size_t cap, int blocking, deadline *due)
{
    if (sock < 0) {
        errno = EBADF;
        return -1;
    }
    read_ahead *ra = read_ahead_of(sock);
    unsigned char *out = static_cast<unsigned char *>(buf);
    bool wait = blocking != 0;
    return ra->datagram ? recv_datagram(ra, out, cap, due, wait)
                        : recv_stream(ra, out, cap, due, wait);
}

} // namespace

int recv_frame(int sock, void *buf, size_t cap, int blocking)
{
    return receive(sock, buf, cap, blocking, nullptr);
}

int recv_frame_within(int sock, void *buf, size_t cap, long long timeout_ms)
{
    deadline due = {timeout_ms, -1};
    return receive(sock, buf, cap, 1, &due);
}

bool frame_buffered(int sock)
{
    const read_ahead *ra = find_read_ahead(sock);
    if (ra == nullptr || ra->datagram || ra->end - ra->start < frame_prefix_size)
        return false;
    size_t len = body_length(ra->data + ra->start);
    return len == 0 || ra->end - ra->start >= len + frame_prefix_size;
}
