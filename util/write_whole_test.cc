// SPDX-License-Identifier: BSD-2-Clause
#include "util/write_whole.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/failing_calls.h"

namespace {

// Runs write_whole against a real pipe while chosen system calls are made to fail, then compares
// the return value and the bytes that came out. Each row sets up its failures through fail_call,
// makes one call, and clears what is left before the pipe is read back.
struct failure {
    sys_call call;
    int err;
    // What the call returns: -1 for an error, or a count such as 5 for a short write.
    long result;
};

// Every branch of write_whole, the failures made by the stand-ins: what it
// returns and what reached the descriptor.
TEST(write_whole_test, each_outcome_of_a_write_and_of_the_wait)
{
    if (!calls_wrapped())
        GTEST_SKIP() << "the linker cannot wrap system calls here";
    const std::string text = "hello, world";
    struct row {
        const char *name;
        std::vector<failure> failures; // in the order they happen
        int result;
        // The made-up short count puts nothing in the pipe, so after a result of 5 only the last 7
        // bytes, ", world", arrive.
        std::string arrived;
    } rows[] = {
        {"no failure", {}, 0, text},
        {"a write that writes nothing: EIO, not a spin", {{sys_call::write, 0, 0}}, EIO, ""},
        {"a short count: the rest follows", {{sys_call::write, 0, 5}}, 0, text.substr(5)},
        {"an interrupted write is made again", {{sys_call::write, EINTR, -1}}, 0, text},
        {"a full descriptor is waited for", {{sys_call::write, EAGAIN, -1}}, 0, text},
        {"an interrupted wait is taken up again",
         {{sys_call::write, EAGAIN, -1}, {sys_call::poll, EINTR, -1}}, 0, text},
        {"the wait fails otherwise: its error",
         {{sys_call::write, EAGAIN, -1}, {sys_call::poll, ENOMEM, -1}}, ENOMEM, ""},
        {"the write fails: its error", {{sys_call::write, ENOSPC, -1}}, ENOSPC, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        for (const failure &f : r.failures)
            fail_call(f.call, f.err, 1, 0, f.result);
        int result = write_whole(p[1], text.data(), text.size());
        EXPECT_EQ(failures_left(), 0) << "a told failure was not reached";
        clear_failures();
        EXPECT_EQ(result, r.result);
        // The write end is closed before reading, or the loop below would block on the drained
        // pipe instead of seeing end of file.
        close(p[1]);
        std::string arrived;
        char buf[64];
        ssize_t n;
        while ((n = read(p[0], buf, sizeof buf)) > 0)
            arrived.append(buf, static_cast<size_t>(n));
        close(p[0]);
        EXPECT_EQ(arrived, r.arrived);
    }
}

} // namespace
