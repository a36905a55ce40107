// SPDX-License-Identifier: BSD-2-Clause
#include "util/alloc.h"

#include <cstdlib>
#include <cstring>

#include "util/bounded.h"
#include "util/log.h"

// Wraps the C allocation calls so that callers can use the result without checking it: a null from
// the library is logged with the size asked for, then the program aborts. xstrdup gets the same
// guarantee by taking its memory from xmalloc.
void *xmalloc(size_t size)
{
    void *p = std::malloc(size);
    if (p == nullptr) {
        write_log("!!! xmalloc(): could not allocate %zu bytes of memory", size);
        std::abort();
    }
    return p;
}

void *xcalloc(size_t count, size_t size)
{
    void *p = std::calloc(count, size);
    if (p == nullptr) {
        write_log("!!! xcalloc(): could not allocate %zux%zu bytes of memory", count, size);
        std::abort();
    }
    return p;
}

void *xrealloc(void *ptr, size_t size)
{
    void *p = ptr != nullptr ? std::realloc(ptr, size) : std::malloc(size);
    if (p == nullptr) {
        write_log("!!! xrealloc(): could not allocate %zu bytes of memory", size);
        std::abort();
    }
    return p;
}

char *xstrdup(const char *text)
{
    if (text == nullptr)
        return nullptr;
    // The terminator counts: "abc" asks for 4 bytes, and xstrlcpy given 4 copies three characters
    // and ends them.
    size_t size = std::strlen(text) + 1;
    return xstrlcpy(static_cast<char *>(xmalloc(size)), text, size);
}
