// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_REPORT_H
#define TCMD_CLIENT_REPORT_H

#include <cstddef>

#include "channel/reply.h"
#include "client/display.h"
#include "client/output.h"

struct settings;

// What came of the run, told to the user: the channel says what happened
// (reply_outcome) and prints nothing; the diagnostic lines, the rows and
// lines on standard output, or with --json the JSON Lines for programs
// (one object a line, each beginning with its "type"), are made here and
// nowhere else. Standard error is the same either way.

// How the run ended, as the end object names it.
enum class run_outcome {
    ok,
    refused,    // the daemon's status byte for the request or the last failed node
    connect,    // no connection made
    greeting,   // broken before or inside the greeting
    login,      // no password, a bad one, a refused login
    timeout,    // no greeting or reply in time
    broken,     // broken, too short or not ours, after the greeting
    too_long,   // a request that does not fit
    no_files,   // an attach with no file to send
    no_request, // nodes without a request option
};

// Whether standard output carries JSON Lines: set by report_begin, once,
// before anything is printed.
extern bool json_lines;

// Takes what the command line asks of the output. Call it before the
// warnings.
void report_begin(const settings &s);

// One warning about the command line: its line, and a warning object.
void report_warning(const char *text);

// Notes that the run fails with status for the reason k, the diagnostic
// just written (write_log's last line) saying why.
void report_failure(run_outcome k, int status);

// What a reply answers, which decides how its failure is told.
enum class answering {
    greeting, // the connection's first frame
    login,
    request,  // a request that only makes the daemon act: a reply object
    display,  // node information or a listing reply: their own objects
};

// Says what came of a reply: nothing for success, else the one line that
// tells why the run fails ("got timeout", "connection to server broken",
// the daemon's text, ...). Returns the status the reply gives the run.
int report_reply(const reply_outcome &o, answering what);

// As report_reply, for the reply to one node's request of a poll or an
// outbound kill; with --json a node object for every node. With named set
// (the poll has several nodes) the line begins with the node, as
// about_prefix writes it. A success costs a plain poll of 1,000 nodes no
// call.
int report_node_outcome(const reply_outcome &o, const char *node, bool named);
inline int report_node(const reply_outcome &o, const char *node, bool named)
{
    return o.kind == reply_kind::ok && !json_lines ? 0 : report_node_outcome(o, node, named);
}

// A request that does not fit the message buffer, refused rather than cut:
// "request too long for the message buffer". node, when given, is the
// poll's node whose request it was. Returns the run's status.
int report_too_long(const char *node = nullptr, bool named = false);

// The nodes of a poll that were never sent because the run ended early:
// "2 nodes not tried: 2:5020/7 2:5020/9", and a not_tried object each.
// Nothing when count is 0.
void report_not_tried(char *const *nodes, int count);

// One file word of an attach, taken: path is the full path as it goes into
// the request, remove whether it is marked for removal; with noted set the
// handler's last line said why -k cannot be honoured, which becomes the
// object's note.
void report_file_taken(const char *word, const char *path, bool remove, bool noted);

// One file word of an attach, left out, its line (the reason) just
// written: path is the full path when one was made, else null.
void report_file_skipped(const char *word, const char *path);

// The attach found no file to send: its line. Returns the run's status.
int report_no_files();

// The queue listing: the header and rule line, one entry from the payload
// behind its entry mark (mask: output_is_terminal's answer), the listing's
// end. The first two return false once standard output is lost (the
// listing then stops). A plain row costs a listing of 100,000 entries no
// call of its own.
bool report_queue_header();
bool report_queue_entry_json(const unsigned char *payload, size_t len);
inline bool report_queue_entry(const unsigned char *payload, size_t len, bool mask)
{
    if (json_lines)
        return report_queue_entry_json(payload, len);
    return output_commit(format_queue_row(output_room(display_max), payload, len, mask));
}
void report_queue_end();

// Node information from a reply's payload.
void report_node_info(const unsigned char *payload, size_t len);

// The run's end, status what it returns: with --json the end object, the
// last line of every run that got past the command line.
void report_end(int status);

// How many bytes of a node address a line about it shows.
constexpr size_t about_shown = 100;
constexpr size_t about_prefix_size = about_shown + sizeof "...: ";

// Writes "<about>: " into out (about_prefix_size bytes), about cut to
// about_shown bytes, never inside a UTF-8 sequence, and marked "..."
// (text_cut); an empty text for a null about. Made only when a line is
// printed, so a poll that prints nothing pays nothing for it.
void about_prefix(char *out, const char *about);

// The text of report_not_tried's line, count of 1 or more, into out
// (log_text_max + 1 bytes, terminated); returns its length. As many whole
// nodes as fit within log_text_max, then " ..." when some are left out; a
// first node too long for the line is cut and marked "...".
size_t not_tried_text(char *out, char *const *nodes, int count);

#endif
