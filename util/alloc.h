// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_UTIL_ALLOC_H
#define TCMD_UTIL_ALLOC_H

#include <cstddef>

// Allocation that never returns null: when memory runs out, a line starting
// "!!! " goes to standard error and the program aborts. Free with free().
void *xmalloc(size_t size);
void *xcalloc(size_t count, size_t size);
void *xrealloc(void *ptr, size_t size); // a null ptr allocates afresh
char *xstrdup(const char *text);        // null in, null out

#endif
