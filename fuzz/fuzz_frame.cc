// SPDX-License-Identifier: BSD-2-Clause
// The frame receiver with any capacity, on a stream and on datagrams.
// Input: a mode byte, two bytes of capacity (little-endian; mode bit 3 adds
// 65536, past the largest frame), then the bytes the other end sends: as one
// stream, or as datagrams each led by a length byte. Every receive's
// result is checked against a model of the frame rules, and the buffer is
// exactly cap bytes, so that any write past it is caught.

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "channel/channel.h"
#include "channel/frame.h"
#include "fuzz/feed.h"
#include "fuzz/target.h"

namespace {

enum : uint8_t {
    mode_datagram = 1,
    mode_within = 2, // recv_frame_within with no time to wait, else recv_frame
    mode_blocking = 4,
    mode_big_cap = 8,
};

constexpr size_t max_stream = size_t{48} * 1024;
constexpr size_t max_datagrams = 32;
constexpr int max_receives = 64;

int receive(int fd, std::vector<unsigned char> &buf, uint8_t mode)
{
    // A vector's data() may be null when empty: give the receiver a pointer
    // all the same, one past which nothing may be written.
    unsigned char none = 0;
    unsigned char *p = buf.empty() ? &none : buf.data();
    if (mode & mode_within)
        return recv_frame_within(fd, p, buf.size(), 0);
    return recv_frame(fd, p, buf.size(), (mode & mode_blocking) != 0);
}

size_t body_length(const uint8_t *p) { return p[0] | static_cast<size_t>(p[1]) << 8; }

// A stream: a frame of length len hands out at most cap - 2 bytes of its
// body, and the rest of it is dropped. A length of 0 reads as closed,
// again and again; so does the end of the stream.
void run_stream(const uint8_t *data, size_t size, size_t cap, uint8_t mode)
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        std::abort();
    forget_read_ahead(fds[0]);
    if (feed_stream(fds[1], data, size)) {
        std::vector<unsigned char> buf(cap);
        size_t pos = 0;
        for (int i = 0; i < max_receives; i++) {
            int n = receive(fds[0], buf, mode);
            size_t left = size - pos;
            size_t len = left >= 2 ? body_length(data + pos) : 0;
            size_t got = left < len + 2 ? left : len + 2;
            size_t kept = got < cap ? got : cap;
            if (left < 2 || len == 0 || kept <= 2) {
                check(n == 0);
                break;
            }
            check(n > 0 && static_cast<size_t>(n) == kept - 2);
            check(std::memcmp(buf.data(), data + pos + 2, kept - 2) == 0);
            pos += got;
        }
    }
    close_channel(fds[0]);
    close(fds[1]);
}

// Datagrams: each is a whole frame, cut to cap bytes and to its length.
void run_datagrams(const uint8_t *data, size_t size, size_t cap, uint8_t mode)
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_DGRAM, 0, fds) != 0)
        std::abort();
    forget_read_ahead(fds[0]);
    std::vector<std::vector<uint8_t>> sent;
    for (size_t pos = 0; pos < size && sent.size() < max_datagrams;) {
        size_t len = data[pos++];
        if (len > size - pos)
            len = size - pos;
        if (send(fds[1], data + pos, len, MSG_DONTWAIT) != static_cast<ssize_t>(len))
            break;
        sent.emplace_back(data + pos, data + pos + len);
        pos += len;
    }
    // Never wait: there is nothing more to come.
    mode = static_cast<uint8_t>(mode & ~mode_blocking);
    std::vector<unsigned char> buf(cap);
    for (const std::vector<uint8_t> &d : sent) {
        int n = receive(fds[0], buf, mode);
        size_t got = d.size() < cap ? d.size() : cap;
        size_t body = 0;
        if (got >= 2) {
            body = body_length(d.data());
            if (body > got - 2)
                body = got - 2;
        }
        check(n >= 0 && static_cast<size_t>(n) == body);
        check(body == 0 || std::memcmp(buf.data(), d.data() + 2, body) == 0);
    }
    errno = 0;
    int n = receive(fds[0], buf, mode);
    check(n < 0 && (errno == EAGAIN || errno == ETIMEDOUT));
    close_channel(fds[0]);
    close(fds[1]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3 || size - 3 > max_stream)
        return 0;
    uint8_t mode = data[0];
    size_t cap = body_length(data + 1) + ((mode & mode_big_cap) != 0 ? 65536 : 0);
    if (mode & mode_datagram)
        run_datagrams(data + 3, size - 3, cap, mode);
    else
        run_stream(data + 3, size - 3, cap, mode);
    return 0;
}
