// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_EXIT_STATUS_H
#define TCMD_CLIENT_EXIT_STATUS_H

// The exit statuses of a run. A request the daemon refuses ends the run
// with the daemon's status byte instead, read as a signed value.

constexpr int status_success = 0;

// The run failed on this side: no connection, no greeting, no password, a
// refused login, a request too long to send, no file to attach, output that
// could not be written.
constexpr int status_failed = 1;

// A command-line mistake, found before any connection.
constexpr int status_mistake = 2;

// A run that logs in but has no request to send.
constexpr int status_no_request = 2;

#endif
