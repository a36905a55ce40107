// SPDX-License-Identifier: BSD-2-Clause
// The end of a run's standard output: what finish_output makes of a close
// that fails, which nothing natural can make happen (the seam's stand-in
// for close does).
#include "client/output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "tests/failing_calls.h"
#include "tests/support.h"

namespace {

// A file system may report a lost write only when the file is closed (NFS
// does): the run then fails with its line, whatever it printed before, and
// a status the request had already made a failure stays one.
TEST(output_test, failing_close_of_standard_output_fails_the_run)
{
    if (!call_wrapped(sys_call::close))
        GTEST_SKIP() << "the linker cannot wrap close here";
    struct row {
        const char *name;
        const char *printed;
        int status;
        int expect_status;
        std::string expect_err;
    } rows[] = {
        {"nothing printed", "", 0, 1, "can't write output: Input/output error.\n"},
        {"a row printed", "row\n", 0, 1, "can't write output: Input/output error.\n"},
        {"the request failed already", "", 3, 1, "can't write output: Input/output error.\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        child_end e = in_child([&] {
            std::string text = r.printed;
            char *room = output_room(text.size());
            text.copy(room, text.size());
            output_commit(text.size());
            fail_call(sys_call::close, EIO);
            return finish_output(r.status);
        });
        EXPECT_EQ(e.status, r.expect_status);
        EXPECT_EQ(e.err, r.expect_err);
    }
    // A close that succeeds leaves the status alone.
    child_end fine = in_child([] { return finish_output(3); });
    EXPECT_EQ(fine.status, 3);
    EXPECT_EQ(fine.err, "");
}

} // namespace
