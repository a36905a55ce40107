// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_RUN_H
#define TCMD_CLIENT_RUN_H

#include <cstddef>

struct secret_file;
struct settings;

// Finds the port to connect to, once the options are read: a -P number as
// it stands, else the port of the -P service name, or of the default
// service, looked up once; the default port when there is no default
// service. Puts it into s->port_number. Returns false, with the refusal
// in diag, when -P names no service.
bool find_port(settings *s, char *diag, size_t diag_size);

// Connects to s.port_number (see find_port), greets, logs in, runs the
// request and closes. Returns the exit status. Diagnostics go to standard
// error.
int run_client(const settings &s);

// The part of run_client behind the connect: greeting, login and request
// on the open control_socket, which the caller closes. file, when not
// null, is the password file opened before connecting: read for a
// challenge and closed once the greeting is in (or has failed). Returns the
// exit status; a wait that runs out ends the run with its line, as any
// other failure does.
int run_session(const settings &s, secret_file *file = nullptr);

#endif
