// SPDX-License-Identifier: BSD-2-Clause
#include "client/usage.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/exit_status.h"
#include "client/option_table.h"
#include "client/output.h"
#include "util/write_whole.h"

namespace {

// Standard output goes through the output block, standard error straight
// to its descriptor: both then wait out a non-blocking descriptor and
// report a lost write as every other output does, which stdio would not.
void put(int fd, const char *text, size_t len)
{
    if (fd == STDERR_FILENO) {
        write_whole(fd, text, len);
        return;
    }
    // Longer texts go out in pieces of at most output_room_max bytes, so a program path of any
    // length passes; an empty text does nothing.
    while (len > 0) {
        size_t n = len < output_room_max ? len : output_room_max;
        std::memcpy(output_room(n), text, n);
        // After a failed commit the rest of the text is dropped. The caller isn't told and goes
        // on; the exit status comes from finish_output.
        if (!output_commit(n))
            return;
        text += n;
        len -= n;
    }
}

void write_text(int fd, const char *text)
{
    put(fd, text, std::strlen(text));
}

// What snprintf put into a buffer of size bytes, given what it returned.
size_t printed(int n, size_t size)
{
    // snprintf returns the length it wanted, not what it stored. With size 96 a return of 120
    // gives 95, since the last byte is the terminator; an error gives 0. size must not be 0, or
    // size - 1 would wrap around.
    return n < 0 ? 0 : static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}

void print_usage(int fd, const char *program_path)
{
    write_text(fd, "usage: ");
    write_text(fd, program_path); // any length: argv[0] as invoked
    write_text(fd, " [<options>] [<nodes>] [<files>]\n"
                   "<nodes>        must be in ftn-style (i.e. zone:net/node[.point])\n");
    int count = 0;
    const option_row *rows = option_rows(&count);
    for (int i = 0; i < count; i++)
        write_text(fd, rows[i].usage);
    write_text(fd, "\n");
}

void print_version(const char *name)
{
    // utsname's fields are at most 256 bytes each, on every system.
    char line[1024];
    int n = std::snprintf(line, sizeof line, "%s v%s [%s]\n", name, program_version,
                          build_label);
    // Has to go out before the same buffer is filled again below.
    put(STDOUT_FILENO, line, printed(n, sizeof line));
    utsname u;
    // POSIX promises only a non-negative value on success, so the test is not for 0. On failure
    // the second line starts with the compiler.
    if (uname(&u) >= 0) {
        // Ends without a newline: the compiler text below completes the line.
        n = std::snprintf(line, sizeof line, "%s %s (%s), ", u.sysname, u.release, u.machine);
        put(STDOUT_FILENO, line, printed(n, sizeof line));
    }
#if defined(__clang__)
    // Tested first because clang defines __GNUC__ too and would otherwise be shown as gcc.
    write_text(STDOUT_FILENO, "clang: " __clang_version__ "\n");
#elif defined(__GNUC__)
    write_text(STDOUT_FILENO, "gcc: " __VERSION__ "\n");
#else
    write_text(STDOUT_FILENO, "compiler: unknown\n");
#endif
}

} // namespace

void usage(const char *program_path)
{
    print_usage(STDOUT_FILENO, program_path);
    // finish_output has to follow the last put, and its result, not the plain status, becomes the
    // exit status.
    std::exit(finish_output(status_success));
}

void usage_mistake(const char *program_path)
{
    print_usage(STDERR_FILENO, program_path);
    // The text did not go through the output block, yet the exit status still comes from
    // finish_output, as in the other two.
    std::exit(finish_output(status_mistake));
}

void show_version(const char *name)
{
    print_version(name);
    std::exit(finish_output(status_success));
}
