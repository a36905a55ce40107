#include "client/requests.h"

#include "channel/channel.h"
#include "channel/frame.h"
#include "channel/reply.h"
#include "client/handlers.h"
#include "client/options.h"

size_t build_plain(unsigned char *buf, char code)
{
    buf[0] = 0;
    buf[1] = 0;
    buf[2] = static_cast<unsigned char>(code);
    return 3;
}

namespace {

int send_and_wait(size_t len)
{
    send_frame(control_socket, message_buffer, len);
    return wait_reply();
}

} // namespace

int handle_plain(const settings &s)
{
    return send_and_wait(build_plain(message_buffer, s.request));
}

// Placeholders until these requests are built.
int handle_poll(const settings &s) { return handle_plain(s); }
int handle_file_request(const settings &s) { return handle_plain(s); }
int handle_attach(const settings &s) { return handle_plain(s); }
int handle_states(const settings &s) { return handle_plain(s); }
int handle_hangup(const settings &s) { return handle_plain(s); }
