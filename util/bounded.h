// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_UTIL_BOUNDED_H
#define TCMD_UTIL_BOUNDED_H

#include <cstddef>

// Bounded copies: the destination always ends up holding a terminated text
// of at most size - 1 bytes, cut silently; bytes after the terminator
// are left alone. Each returns the destination.

// Null source or size 0: nothing written. Null destination: returns null.
char *xstrlcpy(char *dst, const char *src, size_t size);

// Appends src to the text in dst; size is the whole buffer, not the room
// left. A dst with no terminator within size bytes is left untouched.
// Neither pointer may be null.
char *bounded_append(char *dst, const char *src, size_t size);

// bounded_append that tolerates nulls: null src returns dst, null dst null.
char *xstrlcat(char *dst, const char *src, size_t size);

#endif
