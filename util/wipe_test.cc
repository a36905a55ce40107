// SPDX-License-Identifier: BSD-2-Clause
#include "util/wipe.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace {

// Wipes a local string array and checks every byte, terminator included, is zero.
TEST(wipe_test, clears)
{
    char secret[] = "hunter2";
    wipe(secret, sizeof secret);
    for (char c : secret)
        EXPECT_EQ(c, '\0');
}

const char mark[] = "wipe-stack-mark!"; // 16 bytes

// Fills a KiB of its own frame with the mark and returns: the mark stays in
// the dead stack below the caller.
__attribute__((noinline)) void leave_mark()
{
    volatile char area[1024];
    for (size_t i = 0; i < sizeof area; i++)
        area[i] = mark[i % 16];
}

// Whether the mark lies in the len bytes of this thread's stack below
// below, read through /proc/self/mem so that nothing checks the reads of
// dead stack. -1 when it cannot be read.
__attribute__((noinline)) int mark_below(uintptr_t below, size_t len)
{
    int fd = open("/proc/self/mem", O_RDONLY);
    if (fd < 0)
        return -1;
    std::string seen(len, '\0');
    ssize_t n = pread(fd, &seen[0], len, static_cast<off_t>(below - len));
    close(fd);
    if (n != static_cast<ssize_t>(len))
        return -1;
    return seen.find(mark) != std::string::npos ? 1 : 0;
}

TEST(wipe_test, stack_below_the_caller_is_cleared)
{
    volatile char here = 0;
    uintptr_t top = reinterpret_cast<uintptr_t>(&here);
    // The same calls first without the wipe: the mark must show, or locals
    // are not where this reads (a sanitizer's own stack, an emulator).
    mark_below(top, 8192);
    leave_mark();
    if (mark_below(top, 8192) != 1)
        GTEST_SKIP() << "the dead stack cannot be read here";
    leave_mark();
    wipe_stack();
    EXPECT_EQ(mark_below(top, stack_wipe_size), 0);
}

} // namespace
