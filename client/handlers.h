// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_HANDLERS_H
#define TCMD_CLIENT_HANDLERS_H

struct settings;

// Request handlers. Each is entered logged in on control_socket; it builds
// its request in message_buffer (the builders of requests.h write the whole
// body, header included), sends it, waits for the replies, prints what it
// must and returns the exit status. The caller closes the connection.
int handle_poll(const settings &s);         // 'A' poll, 'J' kill outbound
int handle_file_request(const settings &s); // 'B'
int handle_attach(const settings &s);       // 'D'
int handle_states(const settings &s);       // 'E'
int handle_plain(const settings &s);        // 'F' reread, 'G' stop, 'I' rescan
int handle_hangup(const settings &s);       // 'N'
int handle_node_info(const settings &s);    // 'H'
int handle_queue(const settings &s);        // 'K'

#endif
