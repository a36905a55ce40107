// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_UTIL_WIPE_H
#define TCMD_UTIL_WIPE_H

#include <cstddef>

// Overwrites len bytes in a way the compiler may not drop: for secrets.
void wipe(void *p, size_t len);

#endif
