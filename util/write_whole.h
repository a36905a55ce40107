// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_UTIL_WRITE_WHOLE_H
#define TCMD_UTIL_WRITE_WHOLE_H

#include <cstddef>

// Writes len bytes to fd whole: a short count is followed by the rest, an
// interrupted call is made again, and a descriptor in non-blocking mode (as
// a parent may hand one over) is waited for with poll until it takes more.
// Returns 0, or the errno of the write that failed (EIO when one wrote
// nothing).
int write_whole(int fd, const char *buf, size_t len);

#endif
