// SPDX-License-Identifier: BSD-2-Clause
#include "channel/reply.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "channel/channel.h"
#include "channel/frame.h"
#include "util/log.h"

// Receives a reply from the control connection, judges it and prints what went wrong. wait_reply
// fills the shared buffer, has check_reply sort the outcome into a reply_check, then logs and
// returns what that holds. The failure text points into the buffer rather than being copied, so it
// lasts only until the next message overwrites it. A time-out never returns to the caller:
// wait_reply and on_alarm both end in time_out, which exits.
unsigned char message_buffer[message_size];

reply_check check_reply(unsigned char *buf, int n, unsigned own_id)
{
    reply_check c = {no_acceptable_reply, reply_kind::broken, false, nullptr, nullptr};
    if (n < 0)
        return c;
    if (n == 0) {
        c.why = "connection to server broken";
        return c;
    }
    buf[n] = 0;
    if (n <= 2) {
        c.kind = reply_kind::too_short;
        c.why = "reply too short";
        return c;
    }
    unsigned id = buf[0] | static_cast<unsigned>(buf[1]) << 8;
    if (id != 0 && id != (own_id & 0xffffu)) {
        c.kind = reply_kind::not_ours;
        c.why = "reply not for this client";
        return c;
    }
    c.accepted = true;
    c.kind = buf[2] != 0 ? reply_kind::refused : reply_kind::ok;
    if (buf[2] != 0)
        c.text = reinterpret_cast<const char *>(buf + payload_at);
    // The status byte read as a signed 8-bit value.
    c.result = buf[2] < 0x80 ? buf[2] : buf[2] - 0x100;
    return c;
}

reply_outcome receive_reply()
{
    reply_outcome o = {reply_kind::broken, no_acceptable_reply, 0, nullptr, 0};
    int n = recv_frame_within(control_socket, message_buffer, reply_capacity, reply_timeout_ms);
    if (n < 0) {
        o.error = errno;
        if (o.error == ETIMEDOUT)
            o.kind = reply_kind::timeout;
        return o;
    }
    // Asked once: getpid() is a system call, which for every reply made a
    // 100000-row listing six times slower.
    static unsigned own_id;
    if (own_id == 0)
        own_id = static_cast<unsigned>(getpid());
    reply_check c = check_reply(message_buffer, n, own_id);
    o.kind = c.kind;
    o.status = c.result;
    o.text = c.text;
    o.len = c.accepted ? static_cast<size_t>(n) : 0;
    return o;
}

int wait_reply(size_t *body_len, const char *asked)
{
    reply_outcome o = receive_reply();
    if (body_len != nullptr)
        *body_len = o.len;
    switch (o.kind) {
    case reply_kind::ok:
        break;
    case reply_kind::refused:
        if (o.text != nullptr && o.text[0] != '\0')
            write_log("%s", o.text);
        else
            write_log("%s refused with status %u, no reason given", asked,
                      static_cast<unsigned>(message_buffer[2]));
        break;
    case reply_kind::broken:
        if (o.error != 0)
            write_log("connection to server broken: %s", std::strerror(o.error));
        else
            write_log("connection to server broken");
        break;
    case reply_kind::too_short:
        write_log("reply too short");
        break;
    case reply_kind::not_ours:
        write_log("reply not for this client");
        break;
    case reply_kind::timeout:
        on_alarm(0);
    }
    return o.status;
}

void on_alarm(int signo)
{
    (void)signo;
    write_log("got timeout");
    std::exit(no_acceptable_reply);
}
