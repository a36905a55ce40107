// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CHANNEL_FRAME_H
#define TCMD_CHANNEL_FRAME_H

#include <netinet/in.h>

#include <cstddef>

// A frame on the wire: a 16-bit little-endian body length, then the body.
constexpr size_t frame_prefix_size = 2;
constexpr size_t frame_max_body = 65535;

// Sends len bytes as one frame in one system call, short counts not retried.
// Returns the count sent, prefix included; 0 (nothing sent) when len is 0;
// -1 with errno (EBADF: negative sock; EMSGSIZE: len over 65535).
// addr null sends to the connected peer. Prints nothing.
int send_frame_to(int sock, const void *data, size_t len, const sockaddr_in *addr);
int send_frame(int sock, const void *data, size_t len);

// Frames are received through a read-ahead buffer kept for each descriptor,
// large enough for the largest frame (65,537 bytes): consuming reads, from
// which frame after frame is handed out. Two things follow for a caller:
// - after a frame is read, the next may already be buffered, and then
//   poll() says "not readable" although a receive would not wait: ask
//   frame_buffered before polling;
// - a descriptor must lose its read-ahead when it is closed, or a new one
//   that gets its number inherits the old connection's bytes: close with
//   close_channel and accept with accept_channel (open_channel and
//   accept_channel also drop whatever a number still had). A descriptor
//   closed with plain close() needs forget_read_ahead.

// Receives one frame's body into the start of buf, at most cap - 2 bytes:
// on a stream the rest of a longer body is read and dropped, so the next
// call gets the next frame (a datagram's rest goes with it). Returns the
// body length; 0 when the peer closed the connection or the frame's length
// is 0 (such a frame stays unread, so every later call also gives 0); -1
// with errno (EBADF; EAGAIN, see below). Prints nothing.
// With blocking 0 it never waits and never calls before_frame_wait: until
// the frame is whole it returns -1 with EAGAIN, keeping what came of it in
// the read-ahead for the next call; once the peer has closed, it returns
// what a waiting receive would. No terminator is written, but the two
// bytes right behind a body (buf[n] and buf[n + 1]) hold the last two bytes
// of the frame as read, as if it had been read whole into buf (its first
// cap bytes, when longer) and the body moved over its prefix: a body's last
// two bytes, or for a body of one byte the length's high byte and that
// byte. A datagram may leave more of itself behind them.
int recv_frame(int sock, void *buf, size_t cap, int blocking);

// recv_frame, waiting, but for timeout_ms at most: -1 with ETIMEDOUT when
// the whole frame is not in by then, the rest of one longer than buf
// included. What came of it stays unread.
int recv_frame_within(int sock, void *buf, size_t cap, long long timeout_ms);

// Called, when set, just before a receive on a stream would wait for the
// peer: what is read ahead does not hold the frame and nothing more is
// ready on the descriptor (a receive that does not wait found nothing, so
// the hook costs a stream that keeps coming nothing). A program that holds back output writes it out
// there, so that what came before the wait is out while it waits. The time
// the hook takes may count against a time limit whose deadline an earlier
// read of the same frame fixed. The hook may end the process (as a program
// whose output can no longer be written may, rather than wait for nothing):
// the receive then never returns.
extern void (*before_frame_wait)();

// Whether a whole frame (or a zero-length prefix) waits in sock's
// read-ahead, so that recv_frame returns without reading the socket.
bool frame_buffered(int sock);

// Drops what was read ahead on a descriptor; close_channel calls it.
void forget_read_ahead(int sock);

#endif
