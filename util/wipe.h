// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_UTIL_WIPE_H
#define TCMD_UTIL_WIPE_H

#include <cstddef>

// Overwrites len bytes in a way the compiler may not drop: for secrets.
void wipe(void *p, size_t len);

// How deep below its caller's frame wipe_stack clears: past the deepest
// stack a run uses below the frames that call it, the register save area
// the dynamic linker lays there when it binds a function on its first call
// included.
constexpr size_t stack_wipe_size = 6144;

// Clears the dead stack below the caller's frame, where returned calls
// left what they held: once a secret is wiped, the copies that passed
// through registers and were saved there go too.
void wipe_stack();

#endif
