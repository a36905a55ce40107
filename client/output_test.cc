// SPDX-License-Identifier: BSD-2-Clause
// The end of a run's standard output: what finish_output makes of a close
// that fails, which nothing natural can make happen (the seam's stand-in
// for close does).
#include "client/output.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/failing_calls.h"

namespace {

struct ended {
    int status; // the child's exit status, or -1 when it did not exit
    std::string err;
};

// Runs body in a child whose standard output is a pipe nobody reads and
// whose standard error is collected: finish_output closes standard output
// once per process, so each case needs a process of its own.
template <typename F> ended in_child(F body)
{
    int err_pipe[2], out_pipe[2];
    if (pipe(err_pipe) != 0 || pipe(out_pipe) != 0)
        return {-1, "no pipe"};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        close(out_pipe[0]);
        close(out_pipe[1]);
        close(err_pipe[0]);
        close(err_pipe[1]);
        _exit(body());
    }
    close(err_pipe[1]);
    close(out_pipe[1]);
    ended e{-1, ""};
    char buf[256];
    ssize_t n;
    while ((n = read(err_pipe[0], buf, sizeof buf)) > 0)
        e.err.append(buf, static_cast<size_t>(n));
    close(err_pipe[0]);
    close(out_pipe[0]);
    int ws = 0;
    waitpid(pid, &ws, 0);
    if (WIFEXITED(ws))
        e.status = WEXITSTATUS(ws);
    return e;
}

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
        ended e = in_child([&] {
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
    ended fine = in_child([] { return finish_output(3); });
    EXPECT_EQ(fine.status, 3);
    EXPECT_EQ(fine.err, "");
}

} // namespace
