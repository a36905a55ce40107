// SPDX-License-Identifier: BSD-2-Clause
// The fault matrix: every point of a run against every way the daemon's end
// can go wrong there, end to end. Each cell states the one diagnostic line,
// the exit status, and what standard output holds: what had arrived before
// the fault, plus what a faulty but acceptable message printed. Every run
// must end within its time limit and a margin; a stall must take the whole
// limit. Cells that make no sense say why and are skipped with that reason.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

enum point {
    before_greeting, // nothing sent yet
    greeting_prefix, // one of the greeting's two prefix bytes sent
    greeting_body,   // the prefix and half the greeting's body sent
    login_reply,     // the login received, its reply due
    request_reply,   // -f: the request received, its reply due
    queue_middle,    // -o: the header and one row printed, the next entry due
    poll_between,    // -pc, three nodes: the first answered, the second's reply due
    point_count
};

enum fault {
    close_it,       // the connection closes
    reset_it,       // the connection is reset
    stall_it,       // nothing comes
    zero_length,    // a frame of length 0, the connection left open
    half_prefix,    // one byte of a prefix, then the close
    oversize,       // a frame of 3000 bytes, past the 2045 a reply may have
    oversize_stall, // a length of 3000, more bytes than a reply may have, then nothing
    foreign_id,     // a reply with another client's id
    garbage,        // a frame too short to be a reply: 02 00 de ad
    longer,         // a good message, then stray bytes the prefix did not announce
    fault_count
};

const char *const point_names[] = {"before_greeting", "greeting_prefix", "greeting_body",
                                   "login_reply",     "request_reply",   "queue_middle",
                                   "poll_between"};
const char *const fault_names[] = {"close",    "reset",      "stall",   "zero_length",
                                   "half_prefix", "oversize", "oversize_stall", "foreign_id",
                                   "garbage", "longer"};

// The diagnostics.
const char broken[] = "connection to server broken.\n";
const char reset[] = "connection to server broken: Connection reset by peer.\n";
const char timeout[] = "got timeout.\n";
const char not_ours[] = "reply not for this client.\n";
const char too_short[] = "reply too short.\n";
const char no_password[] = "can't connect: password required.\n";

const char inside_frame[] = "inside a frame, what follows is that frame's own bytes: the frame "
                            "faults are tried where a frame starts";

// A poll tries every node, whatever became of the one before, and each
// node's request says how it failed, naming the node: a connection lost at
// the second of three nodes is reported for the second and again for the
// third.
const char broken_each[] = "1:2/4: connection to server broken.\n"
                           "1:2/5: connection to server broken.\n";
const char reset_each[] = "1:2/4: connection to server broken: Connection reset by peer.\n"
                          "1:2/5: connection to server broken.\n";
// A time-out ends the run, since a late reply could be taken for the next
// node's, and names the node it left.
const char poll_timeout[] = "1:2/4: got timeout.\n1 node not tried: 1:2/5.\n";
const char poll_not_ours[] = "1:2/4: reply not for this client.\n";
const char poll_too_short[] = "1:2/4: reply too short.\n";
// The second node's reply taken whole, what follows it read as the third's.
const char third_too_short[] = "1:2/5: reply too short.\n";
// The second node's reply taken, cut, and the third node's lost.
const char third_broken[] = "1:2/5: connection to server broken.\n";

struct cell {
    const char *err;      // the whole of standard error; null: the cell is left out
    int status;
    bool shows_message;   // the faulty message was accepted and printed
    const char *note;     // why the cell is left out
};

constexpr cell fails(const char *err) { return {err, 1, false, nullptr}; }
constexpr cell fails_showing(const char *err) { return {err, 1, true, nullptr}; }
constexpr cell succeeds_showing() { return {"", 0, true, nullptr}; }
constexpr cell out(const char *why) { return {nullptr, 0, false, why}; }

// clang-format off
const cell matrix[point_count][fault_count] = {
    //                     close                reset                   stall              zero_length              half_prefix              oversize                 oversize_stall       foreign_id                                   garbage              longer
    /* before_greeting */ {fails(broken),       fails(reset),           fails(timeout),    fails(broken),           fails(broken),           fails(broken),           fails(timeout),      out("a greeting is text and carries no id"), fails(no_password), fails(too_short)},
    /* greeting_prefix */ {fails(broken),       fails(reset),           fails(timeout),    out(inside_frame),       out(inside_frame),       out(inside_frame),       out(inside_frame),   out(inside_frame),                           out(inside_frame),  out(inside_frame)},
    /* greeting_body   */ {fails(no_password),  fails(reset),           fails(timeout),    out(inside_frame),       out(inside_frame),       out(inside_frame),       out(inside_frame),   out(inside_frame),                           out(inside_frame),  out(inside_frame)},
    /* login_reply     */ {fails(broken),       fails(reset),           fails(timeout),    fails(broken),           fails(broken),           fails(broken),           fails(timeout),      fails(not_ours),                             fails(too_short),   fails(too_short)},
    /* request_reply   */ {fails(broken),       fails(reset),           fails(timeout),    fails(broken),           fails(broken),           succeeds_showing(),      fails(timeout),      fails(not_ours),                             fails(too_short),   succeeds_showing()},
    /* queue_middle    */ {fails(broken),       fails(reset),           fails(timeout),    fails(broken),           fails(broken),           fails_showing(broken),   fails(timeout),      fails(not_ours),                             fails(too_short),   fails_showing(too_short)},
    /* poll_between    */ {fails(broken_each),  fails(reset_each),      fails(poll_timeout), fails(broken_each),    fails(broken_each),      fails(third_broken),     fails(poll_timeout), fails(poll_not_ours),                        fails(poll_too_short), fails(third_too_short)},
};
// Notes on cells:
// - greeting_body, close: a greeting cut by the close is handed out as it
//   came, and five bytes cannot be the no-password greeting: they read as a
//   challenge, for which no password was given.
// - oversize: the first 2045 bytes of the message are taken as it, the
//   rest of the frame, 'x' bytes, is read and dropped, and the peer then
//   closes: a greeting, the login's reply and the second node's reply are
//   good, and the next message is what the close takes away; the node
//   information ends the run well.
// - oversize_stall: the frame is not whole until its rest comes, which it
//   never does, so the reply's time runs out.
// - longer: stray bytes behind a whole message are the start of the next
//   frame; behind the node information, the last message, they are never
//   read.
// clang-format on

const std::string noauth = bytes("ts-noauth\0");
const std::string node_texts = texts(sample_node);
const std::string &node_lines = sample_node_lines;
const std::string entry1 = "\x01" + texts({"1:2/3", "1024", "0", "2", "5"});
const std::string entry2 = "\x01" + texts({"1:2/4", "1", "2", "3", "0"});
const std::string queue_head =
    listing_header + "1:2/3                      1024          0          2 N.D........\n";
const std::string row2 = "1:2/4                         1          2          3 ...........\n";

std::vector<std::string> command(point p)
{
    if (p == queue_middle)
        return {"-o"};
    if (p == poll_between)
        return {"-pc", "1:2/3", "1:2/4", "1:2/5"};
    return {"-f", "2:5020/1"};
}

// What the peer sends up to the fault.
std::vector<peer_step> lead_in(point p)
{
    std::vector<peer_step> s;
    switch (p) {
    case before_greeting: break;
    case greeting_prefix: s = {send_raw("\x0a")}; break;
    case greeting_body: s = {send_raw(bytes("\x0a\0ts-no"))}; break;
    case login_reply: s = {greet(noauth), receive()}; break;
    case request_reply:
    case poll_between:
        s = noauth_login();
        s.push_back(receive());
        if (p == poll_between) {
            s.push_back(send_reply(0));
            s.push_back(receive());
        }
        break;
    case queue_middle:
        s = noauth_login();
        s.push_back(receive());
        s.push_back(send_reply(0, entry1));
        break;
    case point_count: break;
    }
    return s;
}

// The message due at the point, as it should have come: its body.
std::string good_body(point p)
{
    switch (p) {
    case before_greeting: return noauth;
    case request_reply: return reply_body(0, 0, node_texts);
    case queue_middle: return reply_body(0, 0, entry2);
    default: return reply_body(0, 0);
    }
}

// Whether the client sends another frame once the message due has come:
// the peer takes it before closing, so that the close is clean.
bool client_sends_next(point p)
{
    return p == before_greeting || p == login_reply || p == poll_between;
}

std::vector<peer_step> fault_steps(point p, fault f)
{
    std::vector<peer_step> s;
    const std::string good = good_body(p);
    // After a rejected reply a poll goes on to its third node: answer it.
    auto answer_next_node = [&] {
        if (p == poll_between) {
            s.push_back(receive());
            s.push_back(send_reply(0));
        }
    };
    auto close_when_done = [&] {
        if (client_sends_next(p))
            s.push_back(receive());
        s.push_back(close_connection());
    };
    switch (f) {
    case close_it: s = {close_connection()}; break;
    case reset_it:
        // Once the client waits: a reset that races the connect belongs to
        // the connect, not to this point of the run.
        s = {stall(200), reset_connection()};
        break;
    case stall_it: s = {stall(20000)}; break;
    case zero_length: s = {send_raw(bytes("\0\0")), stall(20000)}; break;
    case half_prefix: s = {send_raw("\x03"), close_connection()}; break;
    case oversize:
        s = {send_raw(frame_of(good + std::string(3000 - good.size(), 'x')))};
        close_when_done();
        break;
    case oversize_stall:
        // A length of 3000: the message, 'x' bytes up to one more than a
        // reply may have, and the rest never.
        s = {send_raw(bytes("\xb8\x0b") + good + std::string(2046 - good.size(), 'x')),
             stall(20000)};
        break;
    case foreign_id:
        s = {reply_own_id(0, good.substr(3), 1)};
        answer_next_node();
        break;
    case garbage:
        s = {send_raw(bytes("\x02\0\xde\xad"))};
        answer_next_node();
        break;
    case longer:
        s = {send_raw(frame_of(good) + "junk")};
        close_when_done();
        break;
    case fault_count: break;
    }
    return s;
}

std::string stdout_before(point p)
{
    return p == queue_middle ? queue_head : "";
}

std::string stdout_of_message(point p)
{
    if (p == request_reply)
        return node_lines;
    if (p == queue_middle)
        return row2;
    return "";
}

double time_limit(point p)
{
    return p <= greeting_body ? 6.0 : 5.0;
}

// Generous: a loaded machine, or valgrind.
constexpr double margin = 3.0;

struct fault_matrix : testing::TestWithParam<int> {};

TEST_P(fault_matrix, one_line_status_output_and_time)
{
    point p = static_cast<point>(GetParam() / fault_count);
    fault f = static_cast<fault>(GetParam() % fault_count);
    const cell &c = matrix[p][f];

    peer pr;
    pr.script = lead_in(p);
    std::vector<peer_step> tail = fault_steps(p, f);
    pr.script.insert(pr.script.end(), tail.begin(), tail.end());
    run_result r = run_against(&pr, command(p));

    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, stdout_before(p) + (c.shows_message ? stdout_of_message(p) : ""));
    EXPECT_LT(r.seconds, time_limit(p) + margin);
    if (f == stall_it || f == oversize_stall) {
        EXPECT_GT(r.seconds, time_limit(p) - 0.5);
    }
    EXPECT_EQ(r.err, c.err);
}

std::string cell_name(const testing::TestParamInfo<int> &info)
{
    return std::string(point_names[info.param / fault_count]) + "__" +
           fault_names[info.param % fault_count];
}

// The cells that apply; those left out keep their reason in the table and
// are no test cases, so that a skip in the run is a real one.
std::vector<int> applicable_cells()
{
    std::vector<int> cells;
    for (int i = 0; i < static_cast<int>(point_count) * fault_count; i++)
        if (matrix[i / fault_count][i % fault_count].err != nullptr)
            cells.push_back(i);
    return cells;
}

INSTANTIATE_TEST_SUITE_P(cells, fault_matrix, testing::ValuesIn(applicable_cells()), cell_name);

} // namespace
