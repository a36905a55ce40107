// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CHANNEL_REPLY_H
#define TCMD_CHANNEL_REPLY_H

#include <cstddef>

// The one buffer that holds a control message at a time: the request being
// built or the reply just received. Replies are received with one byte less
// than its size, so a zero byte always fits right behind a reply's body.
constexpr size_t message_size = 2048;
constexpr size_t reply_capacity = message_size - 1;
extern unsigned char message_buffer[message_size];

// Where the parts of a message begin, in requests and replies alike: the
// id is bytes 0 and 1, the request code or the status byte is byte 2, the
// payload follows.
constexpr size_t payload_at = 3;

// What wait_reply returns when no acceptable reply came; the run then
// ends with it as its exit status.
constexpr int no_acceptable_reply = 1;

// Time limits of the control connection, in milliseconds, each measured on
// the monotonic clock.
constexpr long long greeting_timeout_ms = 6000;
constexpr long long reply_timeout_ms = 5000;

// What became of the wait for one reply.
enum class reply_kind {
    ok,        // status byte 0
    refused,   // any other status byte
    broken,    // the connection closed, or the receive failed
    too_short, // a body of 1 or 2 bytes
    not_ours,  // another client's id
    timeout,   // none in time
};

// What a received reply means: the judgement of wait_reply without the I/O.
struct reply_check {
    int result;       // what wait_reply returns: 0, no_acceptable_reply or the signed status
    reply_kind kind;  // broken for a failed receive too
    bool accepted;    // long enough and meant for this client
    const char *text; // the daemon's failure text to print, or null
    const char *why;  // why a received reply is of no use, to print, or null
};

// Judges the result n of recv_frame with the body in buf, which must have
// room for a zero byte at buf[n]; writes it there when n > 0. A reply is
// accepted when it has 3 bytes or more and its id is 0 or own_id (the low
// 16 bits of the process id). A failed receive (n < 0) is for the caller
// to explain: it alone has errno.
reply_check check_reply(unsigned char *buf, int n, unsigned own_id);

// What receive_reply found.
struct reply_outcome {
    reply_kind kind;
    int status;       // 0, the status byte as a signed value, or no_acceptable_reply
    int error;        // broken: the failed receive's errno; 0 when the connection closed
    const char *text; // refused: the daemon's text in message_buffer, maybe empty
    size_t len;       // ok and refused: the body's length; 0 otherwise
};

// Waits up to 5 s for one reply on control_socket into message_buffer and
// says what came. Prints nothing, and returns whatever happened, the
// time-out included: what to print, and whether the run goes on, is the
// caller's to decide.
reply_outcome receive_reply();

// receive_reply for a program that prints as the control channel always
// has: returns 0 for success, the status byte as a signed value after
// printing the daemon's text (or, when it gave none, "<asked> refused with
// status N, no reason given", N from 0 to 255), or no_acceptable_reply
// after printing why none came ("connection to server broken", with the
// system's text when the receive failed; "reply too short"; "reply not for
// this client"). Ends the run as on_alarm does when the time runs out.
// *body_len, when given, receives the accepted reply's body length (0
// otherwise).
int wait_reply(size_t *body_len = nullptr, const char *asked = "request");

// The time-out's end of the run, called in the ordinary flow (there is no
// signal; signo is unused): prints "got timeout" and exits with status
// no_acceptable_reply through exit(), so standard output already written is flushed.
[[noreturn]] void on_alarm(int signo);

#endif
