// SPDX-License-Identifier: BSD-2-Clause
#include "util/wipe.h"

void wipe(void *p, size_t len)
{
    // A store through a volatile pointer cannot be optimised away, unlike a
    // memset of memory that is about to be freed.
    volatile unsigned char *v = static_cast<volatile unsigned char *>(p);
    while (len-- > 0)
        *v++ = 0;
}
