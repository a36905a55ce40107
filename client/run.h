// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_RUN_H
#define TCMD_CLIENT_RUN_H

#include <cstddef>

struct settings;

// Connects, greets, logs in, runs the request and closes. Returns the exit
// status. Diagnostics go to standard error.
int run_client(const settings &s);

// The part of run_client behind the connect: greeting, login and request
// on the open control_socket, which the caller closes. Returns the exit
// status. Ends the run through on_alarm when a wait runs out.
int run_session(const settings &s);

#endif
