// SPDX-License-Identifier: BSD-2-Clause
#include "util/bounded.h"

#include <cstring>

// Copies and appends text within a buffer of known size, stopping early enough to leave room for
// the terminator. xstrlcat screens out nulls and leaves the work to bounded_append.
char *xstrlcpy(char *dst, const char *src, size_t size)
{
    if (src == nullptr)
        return dst;
    if (dst == nullptr)
        return nullptr;
    // With size 0, size - 1 below would wrap round to the largest size_t.
    if (size == 0)
        return dst;
    size_t i = 0;
    for (; i < size - 1 && src[i] != '\0'; i++)
        dst[i] = src[i];
    dst[i] = '\0';
    return dst;
}

char *bounded_append(char *dst, const char *src, size_t size)
{
    if (size == 0)
        return dst;
    const void *end = std::memchr(dst, '\0', size);
    if (end == nullptr)
        return dst;
    size_t len = static_cast<size_t>(static_cast<const char *>(end) - dst);
    // With "ab" in dst, "cd" to add and size 4, len goes from 2 to 3: only the c fits, giving
    // "abc".
    for (; len < size - 1 && *src != '\0'; len++)
        dst[len] = *src++;
    dst[len] = '\0';
    return dst;
}

char *xstrlcat(char *dst, const char *src, size_t size)
{
    if (src == nullptr)
        return dst;
    if (dst == nullptr)
        return nullptr;
    return bounded_append(dst, src, size);
}
