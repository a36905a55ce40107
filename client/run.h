#ifndef TCMD_CLIENT_RUN_H
#define TCMD_CLIENT_RUN_H

#include <cstddef>

struct settings;

// The exit status of a run that logs in but has no request to send.
constexpr int status_no_request = 2;

// Connects, greets, logs in, runs the request and closes. Returns the exit
// status. Diagnostics go to standard error.
int run_client(const settings &s);

#endif
