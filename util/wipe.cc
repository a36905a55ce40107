// SPDX-License-Identifier: BSD-2-Clause
#include "util/wipe.h"

#include <cstring>

void wipe(void *p, size_t len)
{
    // A store through a volatile pointer cannot be optimised away, unlike a
    // memset of memory that is about to be freed.
    volatile unsigned char *v = static_cast<volatile unsigned char *>(p);
    while (len-- > 0)
        *v++ = 0;
}

// Never inlined: the array must lie below the caller's frame, not in it.
__attribute__((noinline)) void wipe_stack()
{
    unsigned char below[stack_wipe_size];
    // A memset, at a fraction of wipe's cost for some KiB; the empty asm
    // that may read the array keeps the compiler from dropping the stores
    // to an array that dies here.
    std::memset(below, 0, sizeof below);
    __asm__ __volatile__("" : : "r"(below) : "memory");
}
