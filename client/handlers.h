// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_HANDLERS_H
#define TCMD_CLIENT_HANDLERS_H

struct settings;

// Request handlers. Each is entered logged in on control_socket; it builds
// its request in message_buffer (the builders of requests.h write the whole
// body, header included), sends it, waits for the replies, prints what it
// must and returns the exit status. The caller closes the connection.
// The rows of option_table.cc say which handler sends which request.
int handle_poll(const settings &s);         // poll, kill outbound: one per node
int handle_file_request(const settings &s);
int handle_attach(const settings &s);
int handle_states(const settings &s);
int handle_plain(const settings &s);        // the header alone: reread, stop, rescan
int handle_hangup(const settings &s);
int handle_node_info(const settings &s);
int handle_queue(const settings &s);

#endif
