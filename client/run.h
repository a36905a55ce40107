#ifndef TCMD_CLIENT_RUN_H
#define TCMD_CLIENT_RUN_H

#include <cstddef>

struct settings;

constexpr size_t digest_size = 16;
// The exit status of a run that logs in but has no request to send.
constexpr int status_no_request = 2;

// Whether a greeting of len bytes says that no password is needed: its
// first ten bytes are "ts-noauth" and a zero byte.
bool is_noauth_greeting(const unsigned char *greeting, int len);

// Builds the login request in buf (at least 2048 bytes); returns its length.
size_t build_login(unsigned char *buf, const unsigned char digest[digest_size]);

// Connects, greets, logs in, runs the request and closes. Returns the exit
// status. Diagnostics go to standard error.
int run_client(const settings &s);

#endif
