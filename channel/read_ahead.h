// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CHANNEL_READ_AHEAD_H
#define TCMD_CHANNEL_READ_AHEAD_H

// Inside the channel library only: not part of its interface.

#include <cstddef>

#include "channel/frame.h"

// Frames are taken from a per-descriptor read-ahead buffer filled by
// consuming reads. Peeking at a length prefix instead can stall a TCP
// stream: with one prefix byte in and the receive buffer full, the peek
// consumes nothing, the window stays shut and no more data ever comes.
// The buffer holds the largest frame, so every frame is gathered there and
// a receive that may not wait can keep what came of one for the next call.
constexpr size_t read_ahead_size = frame_prefix_size + frame_max_body;

struct read_ahead {
    int fd;
    bool datagram;
    long long recv_limit_ms; // the socket's SO_RCVTIMEO as last set; 0: none
    size_t start, end;       // unread bytes are data[start, end)
    read_ahead *next;        // in the list of high descriptors
    unsigned char data[read_ahead_size];
};

// The slot of fd, or null when it has none (or fd is negative).
read_ahead *find_read_ahead(int fd);

// The slot of fd (not negative), made empty when it has none. A
// descriptor whose type cannot be asked is taken for a stream.
read_ahead *read_ahead_of(int fd);

// forget_read_ahead (frame.h) drops a slot.

#endif
