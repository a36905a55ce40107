// SPDX-License-Identifier: BSD-2-Clause
#include "channel/reply.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "channel/channel.h"
#include "channel/frame.h"
#include "util/log.h"
#include "util/text.h"

unsigned char message_buffer[message_size];

namespace {

[[noreturn]] void time_out(const char *about)
{
    char prefix[about_prefix_size];
    about_prefix(prefix, about);
    write_log("%sgot timeout", prefix);
    std::exit(no_acceptable_reply);
}

} // namespace

reply_check check_reply(unsigned char *buf, int n, unsigned own_id)
{
    reply_check c = {no_acceptable_reply, false, nullptr, nullptr};
    if (n < 0)
        return c;
    if (n == 0) {
        c.why = "connection to server broken";
        return c;
    }
    buf[n] = 0;
    if (n <= 2) {
        c.why = "reply too short";
        return c;
    }
    unsigned id = buf[0] | static_cast<unsigned>(buf[1]) << 8;
    if (id != 0 && id != (own_id & 0xffffu)) {
        c.why = "reply not for this client";
        return c;
    }
    c.accepted = true;
    if (buf[2] != 0)
        c.text = reinterpret_cast<const char *>(buf + payload_at);
    // The status byte read as a signed 8-bit value.
    c.result = buf[2] < 0x80 ? buf[2] : buf[2] - 0x100;
    return c;
}

void about_prefix(char *out, const char *about)
{
    out[0] = '\0';
    if (about == nullptr)
        return;
    size_t n = text_cut(out, about, std::strlen(about), about_shown);
    std::memcpy(out + n, ": ", sizeof ": ");
}

int wait_reply(size_t *body_len, const char *asked, const char *about)
{
    int n = recv_frame_within(control_socket, message_buffer, reply_capacity, reply_timeout_ms);
    if (n < 0 && errno == ETIMEDOUT)
        time_out(about);
    // Asked once: getpid() is a system call, which for every reply made a
    // 100000-row listing six times slower.
    static unsigned own_id;
    if (own_id == 0)
        own_id = static_cast<unsigned>(getpid());
    reply_check c = check_reply(message_buffer, n, own_id);
    char prefix[about_prefix_size];
    prefix[0] = '\0';
    if (n < 0 || c.why != nullptr || c.text != nullptr)
        about_prefix(prefix, about);
    if (n < 0)
        write_log("%sconnection to server broken: %s", prefix, std::strerror(errno));
    if (c.why != nullptr)
        write_log("%s%s", prefix, c.why);
    if (c.text != nullptr && c.text[0] != '\0')
        write_log("%s%s", prefix, c.text);
    else if (c.text != nullptr)
        write_log("%s%s refused with status %u, no reason given", prefix, asked,
                  static_cast<unsigned>(message_buffer[2]));
    if (body_len != nullptr)
        *body_len = c.accepted ? static_cast<size_t>(n) : 0;
    return c.result;
}

void on_alarm(int signo)
{
    (void)signo;
    time_out(nullptr);
}
