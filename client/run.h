// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_RUN_H
#define TCMD_CLIENT_RUN_H

#include <cstddef>

struct secret_file;
struct settings;

// Connects, greets, logs in, runs the request and closes. Returns the exit
// status. Diagnostics go to standard error.
int run_client(const settings &s);

// The part of run_client behind the connect: greeting, login and request
// on the open control_socket, which the caller closes. file, when not
// null, is the password file opened before connecting: read for a
// challenge and closed once the greeting is in (or has failed). Returns the
// exit status; a wait that runs out ends the run with its line, as any
// other failure does.
int run_session(const settings &s, secret_file *file = nullptr);

#endif
