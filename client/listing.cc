// Node information and the queue listing: the two requests whose replies
// are printed on standard output.

#include <cstdio>
#include <cstring>

#include "channel/channel.h"
#include "channel/frame.h"
#include "channel/reply.h"
#include "client/display.h"
#include "client/handlers.h"
#include "client/listing.h"
#include "client/options.h"
#include "client/requests.h"
#include "util/bounded.h"

size_t build_node_info(unsigned char *buf, const char *node)
{
    size_t pos = build_plain(buf, 'H');
    char *text = reinterpret_cast<char *>(buf + pos);
    xstrlcpy(text, node, message_size - pos);
    return pos + std::strlen(text) + 1;
}

int handle_node_info(const settings &s)
{
    send_frame(control_socket, message_buffer, build_node_info(message_buffer, s.args[0]));
    size_t len = 0;
    int status = wait_reply(&len);
    if (status != 0)
        return status;
    print_node_info(stdout, message_buffer + 3, len - 3);
    return 0;
}

int handle_queue(const settings &)
{
    send_frame(control_socket, message_buffer, build_plain(message_buffer, 'K'));
    print_queue_header(stdout);
    for (;;) {
        size_t len = 0;
        int status = wait_reply(&len);
        if (status != 0)
            return status;
        // A 3-byte end reply reads 0 here too: a zero byte follows every body.
        if (message_buffer[3] == 0)
            return 0;
        print_queue_row(stdout, message_buffer + 4, len - 4);
    }
}
