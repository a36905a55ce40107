#include "util/log.h"

#include <cstdarg>
#include <cstdio>

int write_log(const char *format, ...)
{
    char text[512];
    va_list ap;

    va_start(ap, format);
    std::vsnprintf(text, sizeof text - 1, format, ap);
    va_end(ap);
    // The text is an argument, never a format: a '%' in it prints as is.
    return std::fprintf(stderr, "%s.\n", text);
}
