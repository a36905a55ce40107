// SPDX-License-Identifier: BSD-2-Clause
#include "util/log.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "util/terminal.h"
#include "util/write_whole.h"

void (*before_log)() = nullptr;

namespace {

char last_text[log_text_max + 1];

} // namespace

const char *last_log_text()
{
    return last_text;
}

int write_log(const char *format, ...)
{
    char text[log_text_max + 2];
    va_list ap;

    va_start(ap, format);
    std::vsnprintf(text, sizeof text - 1, format, ap);
    va_end(ap);
    // A diagnostic is one line of text, whatever a daemon's text or a file
    // name holds: no control character reaches a file or a pipe, and on a
    // terminal the terminal's rule holds for the bytes from 0x80 up too.
    size_t len = std::strlen(text);
    mask_controls(text, len);
    // Kept as a file shows it, whatever standard error is.
    std::memcpy(last_text, text, len + 1);
    if (isatty(STDERR_FILENO))
        mask_for_terminal(text, len);
    // The text was an argument, never a format: a '%' in it prints as is.
    // At most 510 characters came, so the line end fits behind them.
    text[len] = '.';
    text[len + 1] = '\n';
    if (before_log != nullptr)
        before_log();
    return write_whole(STDERR_FILENO, text, len + 2) == 0 ? static_cast<int>(len + 2) : -1;
}
