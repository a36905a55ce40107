// SPDX-License-Identifier: BSD-2-Clause
// What run_client says of a connect that fails in a way only the seam's
// stand-in for connect can make happen on the loopback address.
#include "client/run.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <string>

#include "client/settings.h"
#include "peer/wire.h"
#include "tests/failing_calls.h"

namespace {

// Runs run_client with standard error into a pipe: its status and lines.
std::string run_reporting(const settings &s, int *status)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "no pipe";
    int saved = dup(STDERR_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[1]);
    *status = run_client(s);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string err;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        err.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    return err;
}

// A reset while connecting is the daemon taking the connection and
// dropping it: the run says the connection broke, as it would had the
// greeting's receive met the reset; any other failure is a connect that
// did not happen.
TEST(run_test, a_reset_connect_reads_as_a_broken_connection)
{
    if (!call_wrapped(sys_call::connect))
        GTEST_SKIP() << "the linker cannot wrap connect here";
    unsigned port = 0;
    int lfd = listen_on_free_port(&port);
    ASSERT_GE(lfd, 0);
    const std::string port_text = std::to_string(port);
    struct row {
        int err;
        std::string expect;
    } rows[] = {
        {ECONNRESET, "connection to server broken: Connection reset by peer.\n"},
        {ECONNREFUSED, "can't connect to server: Connection refused.\n"},
        {ETIMEDOUT, "can't connect to server: Connection timed out.\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.expect);
        settings s{};
        s.host = "127.0.0.1";
        s.port = port_text.c_str();
        s.port_number = port; // as find_port leaves it
        fail_call(sys_call::connect, r.err);
        int status = -1;
        std::string err = run_reporting(s, &status);
        EXPECT_EQ(failures_left(), 0) << "the told failure was not reached";
        clear_failures();
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err, r.expect);
    }
    close(lfd);
}

} // namespace
