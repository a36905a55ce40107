// SPDX-License-Identifier: BSD-2-Clause
// A daemon whose every byte comes in a send of its own: each of the
// client's reads is short, and frames are put together across many reads.
// Each run must do exactly what it does when the bytes come whole.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

// Runs the client twice against the same scripted answers, once with the peer sending normally and
// once with trickle_us set, and compares the two runs. Each scenario holds the arguments, the
// peer's script and the expected output, errors and exit status. The rows cover a login with a
// password, a listing spread over several replies, and refusals that set the exit status.
struct scenario {
    const char *name;
    std::vector<std::string> args;
    std::vector<peer_step> script;
    std::string out;
    std::string err;
    int status;
};

TEST(trickle_e2e_test, byte_at_a_time_changes_nothing)
{
    // The listing's last reply is bytes("\0"), one zero byte; a bare "\0" turned into a string
    // would be empty. In the poll, the second node's refusal still leaves a third request to
    // answer, and its code 4 becomes the exit status.
    const scenario rows[] = {
        {"password login, node information",
         {"-w", "secret", "-f", "2:5020/1"},
         {greet("<4711.1@mailer>"), receive(), send_reply(0), receive(),
          send_reply(0, texts(sample_node))},
         sample_node_lines,
         "",
         0},
        {"queue listing",
         {"-o"},
         login_then({receive(), send_reply(0, "\x01" + texts({"1:2/3", "1024", "0", "2", "5"})),
                     send_reply(0, "\x01" + texts({"1:2/4", "1", "2", "3", "0"})),
                     send_reply(0, bytes("\0"))}),
         listing_header + "1:2/3                      1024          0          2 N.D........\n"
                "1:2/4                         1          2          3 ...........\n",
         "",
         0},
        {"poll of three nodes, the second refused",
         {"-pc", "1:2/3", "1:2/4", "1:2/5"},
         login_then({receive(), send_reply(0), receive(), send_reply(4, "node busy"), receive(),
                     send_reply(0)}),
         "",
         "1:2/4: node busy.\n",
         4},
        {"file request refused",
         {"-r", "1:2/3", "FILES"},
         login_then({receive(), send_reply(2, "no such file")}),
         "",
         "no such file.\n",
         2},
    };
    for (const scenario &s : rows) {
        SCOPED_TRACE(s.name);
        peer whole, trickled;
        // Both peers get the same script, so the pause set on the next line is the one setting
        // that differs.
        whole.script = trickled.script = s.script;
        trickled.trickle_us = 300;
        run_result a = run_against(&whole, s.args);
        run_result b = run_against(&trickled, s.args);
        EXPECT_EQ(b.out, s.out);
        EXPECT_EQ(b.err, s.err);
        EXPECT_EQ(b.status, s.status);
        // The trickled run has already been held to the expected values, so agreement here ties
        // the whole run to them too.
        EXPECT_EQ(a.out, b.out);
        EXPECT_EQ(a.err, b.err);
        EXPECT_EQ(a.status, b.status);
        EXPECT_EQ(whole.received, trickled.received);
        EXPECT_EQ(whole.early, 0);
        EXPECT_EQ(trickled.early, 0);
    }
}

} // namespace
