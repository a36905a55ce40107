// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_TESTS_FAILING_CALLS_H
#define TCMD_TESTS_FAILING_CALLS_H

// Stand-ins for the system calls of util/, channel/ and the client, for the
// test executables linked with them (tcmd_add_test's WRAP_CALLS): each call
// goes through its stand-in, which fails when a test has told it to and
// otherwise makes the real call. Nothing of this is in tcmd.

enum class sys_call { write, poll, fcntl, setsockopt, getsockopt, connect, close };

// Whether the calls go through the stand-ins: false where the linker
// cannot wrap them, and then the cases that need them skip.
bool calls_wrapped();

// Whether call goes through its stand-in (connect and close, wrapped
// apart from the first five).
bool call_wrapped(sys_call call);

// Makes call fail: after `skip` calls made for real, the next `times`
// return `result` with errno set to err.
void fail_call(sys_call call, int err, int times = 1, int skip = 0, long result = -1);

// The failures told and not yet handed out, over all calls.
int failures_left();

// Drops every failure not yet handed out.
void clear_failures();

#endif
