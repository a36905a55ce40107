// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_REPORT_H
#define TCMD_CLIENT_REPORT_H

#include <cstddef>

#include "channel/reply.h"

// What came of the run's exchanges with the daemon, told to the user: the
// channel says what happened (reply_outcome) and prints nothing; the lines
// that say so are made here, and nowhere else.

// What a reply answers, which decides how its failure is told.
enum class answering {
    greeting, // the connection's first frame
    login,
    request,  // the run's one request, or one reply of a listing
};

// Says what came of a reply: nothing for success, else the one line that
// tells why the run fails ("got timeout", "connection to server broken",
// the daemon's text, ...). Returns the status the reply gives the run.
int report_reply(const reply_outcome &o, answering what);

// As report_reply, for the reply to one node's request of a poll or an
// outbound kill. With named set (the poll has several nodes) the line
// begins with the node, as about_prefix writes it. A success costs a poll
// of 1,000 nodes no call.
int report_node_failure(const reply_outcome &o, const char *node, bool named);
inline int report_node(const reply_outcome &o, const char *node, bool named)
{
    return o.kind == reply_kind::ok ? 0 : report_node_failure(o, node, named);
}

// A request that does not fit the message buffer, refused rather than cut:
// "request too long for the message buffer". Returns the run's status.
int report_too_long(const char *node = nullptr, bool named = false);

// The nodes of a poll that were never sent because the run ended early:
// "2 nodes not tried: 2:5020/7 2:5020/9". Nothing when count is 0.
void report_not_tried(char *const *nodes, int count);

// How many bytes of a node address a line about it shows.
constexpr size_t about_shown = 100;
constexpr size_t about_prefix_size = about_shown + sizeof "...: ";

// Writes "<about>: " into out (about_prefix_size bytes), about cut to
// about_shown bytes, never inside a UTF-8 sequence, and marked "..."
// (text_cut);
// an empty text for a null about. Made only when a line is printed, so a
// poll that prints nothing pays nothing for it.
void about_prefix(char *out, const char *about);

// The text of report_not_tried's line, count of 1 or more, into out
// (log_text_max + 1 bytes, terminated); returns its length. As many whole
// nodes as fit within log_text_max, then " ..." when some are left out; a
// first node too long for the line is cut and marked "...".
size_t not_tried_text(char *out, char *const *nodes, int count);

#endif
