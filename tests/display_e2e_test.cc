// SPDX-License-Identifier: BSD-2-Clause
// Node information and the queue listing, end to end.

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/harness.h"

namespace {

// One queue entry as a reply payload: a 0x01 byte, then the texts. The leading byte is what tells
// an entry from the end of the list, which the tests send as a single zero byte or an empty
// payload.
std::string entry(const std::vector<std::string> &t) { return std::string(1, '\x01') + texts(t); }

// Scripts a peer that takes the login, reads one request and then plays the given steps, and runs
// tcmd -f against it. The request stays in p->received for the caller to check, so the peer must
// outlive the call.
run_result node_info(peer *p, const std::vector<peer_step> &answer)
{
    p->script = login_then({receive()});
    p->script.insert(p->script.end(), answer.begin(), answer.end());
    return run_against(p, {"-f", "2:5020/1"});
}

TEST(node_info_test, seven_texts_with_work_time)
{
    peer p;
    run_result r = node_info(&p, {send_reply(0, texts(sample_node))});
    EXPECT_EQ(r.out, sample_node_lines);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Login and request make two messages; the ASSERT stops the test here if fewer came, since the
    // next line indexes the second.
    ASSERT_EQ(p.received.size(), 2u);
    EXPECT_EQ(p.received[1], bytes("\0\0H2:5020/1\0"));
}

TEST(node_info_test, replies_of_other_shapes)
{
    std::vector<std::string> no_wt = sample_node;
    // Text 5 is the flags. Without a work-time flag among them the WkTime line is left out
    // altogether, not printed empty.
    no_wt[5] = "XA,V34";
    std::vector<std::string> nine = sample_node;
    nine.push_back("eighth");
    nine.push_back("ninth");
    // The lines printed follow the texts that came. An empty text ends the list, so {"a", "", "c"}
    // gives the address line alone and "c" is not reached; texts after the seventh are dropped.
    // The explicit length 3 keeps the zero inside "a\0b" and leaves the last text without one.
    struct row {
        const char *name;
        std::string payload;
        std::string out;
    } rows[] = {
        {"no work-time flag", texts(no_wt),
         "Address: 2:5020/1\nStation: Station\n  Place: Moscow\n  Sysop: A. Sysop\n"
         "  Phone: 7-095-555\n  Flags: XA,V34\n  Speed: 33600\n"},
        {"three texts", texts({"a", "b", "c"}), "Address: a\nStation: b\n  Place: c\n"},
        {"ended by an empty text", texts({"a", "", "c"}), "Address: a\n"},
        {"no payload", "", ""},
        {"more than seven", texts(nine),
         "Address: 2:5020/1\nStation: Station\n  Place: Moscow\n  Sysop: A. Sysop\n"
         "  Phone: 7-095-555\n  Flags: CM,XA\n WkTime: 00:00-24:00\n  Speed: 33600\n"},
        {"last text unterminated", std::string("a\0b", 3), "Address: a\nStation: b\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        peer p;
        run_result res = node_info(&p, {send_reply(0, r.payload)});
        EXPECT_EQ(res.out, r.out);
        EXPECT_EQ(res.err, "");
        EXPECT_EQ(res.status, 0);
    }
}

TEST(node_info_test, refusal_and_broken_connection)
{
    peer p;
    run_result r = node_info(&p, {send_reply(3, "node not found")});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "node not found.\n");
    EXPECT_EQ(r.status, 3);

    // A second peer, because the first has played its script. Here the status is tcmd's own 1,
    // where the refusal above passed on the daemon's 3.
    peer q;
    r = node_info(&q, {close_connection()});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "connection to server broken.\n");
    EXPECT_EQ(r.status, 1);
}

run_result queue(peer *p, const std::vector<peer_step> &answer)
{
    p->script = login_then({receive()});
    p->script.insert(p->script.end(), answer.begin(), answer.end());
    return run_against(p, {"-o"});
}

TEST(queue_test, empty_queue)
{
    // Both forms of end marker, a lone zero byte and no payload at all, must give the header and a
    // clean exit.
    for (const std::string &end : {bytes("\0"), std::string()}) {
        peer p;
        run_result r = queue(&p, {send_reply(0, end)});
        EXPECT_EQ(r.out, listing_header);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        ASSERT_EQ(p.received.size(), 2u);
        EXPECT_EQ(p.received[1], bytes("\0\0K"));
    }
}

TEST(queue_test, rows)
{
    peer p;
    // The flags number is read bit by bit from the lowest: 5 is bits 0 and 2, hence "N.D"; -1 sets
    // all eleven; 2048 is bit 11, past the last letter, so only dots; "x" is no number and gives
    // dots too. The literals are split because "\x01" or "\0" would otherwise take the digits
    // after it into the escape, and the lengths count the embedded zeros: 1 + 6 + 2 = 9 for 1:2/7.
    run_result r = queue(&p, {
                                 send_reply(0, entry({"1:2/3", "1024", "0", "2", "5"})),
                                 send_reply(0, entry({"1:2/4", "1", "2", "3", "0"})),
                                 send_reply(0, entry({"1:2/5", "1", "2", "3", "-1"})),
                                 send_reply(0, entry({"1:2/6", "1", "2", "3", "2048"})),
                                 send_reply(0, entry({"21:2345/6789.12345678", "9", "9", "9", "x"})),
                                 send_reply(0, std::string("\x01" "1:2/7\0" "10", 9)),
                                 // The last text unterminated and one byte long.
                                 send_reply(0, std::string("\x01" "1:2/8\0" "1\0" "2\0" "3\0" "5", 14)),
                                 send_reply(0, std::string("\x01" "1:2/9\0" "7", 8)),
                                 send_reply(0, std::string("\x01" "1", 2)),
                                 send_reply(0, "\x01"),
                                 send_reply(0, bytes("\0")),
                             });
    // Missing texts leave their columns blank rather than 0, and a payload of just 0x01 is still a
    // row. The 21-character address is wider than its 20-column field: it is not cut, and the rest
    // of that row moves right by one.
    EXPECT_EQ(r.out, listing_header +
                         "1:2/3                      1024          0          2 N.D........\n"
                         "1:2/4                         1          2          3 ...........\n"
                         "1:2/5                         1          2          3 NHDCIRUdrxw\n"
                         "1:2/6                         1          2          3 ...........\n"
                         "21:2345/6789.12345678          9          9          9 ...........\n"
                         "1:2/7                        10                       ...........\n"
                         "1:2/8                         1          2          3 N.D........\n"
                         "1:2/9                         7                       ...........\n"
                         "1                                                     ...........\n"
                         "                                                      ...........\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(queue_test, listing_that_ends_early_keeps_its_rows)
{
    const std::string row = "1:2/3                      1024          0          2 N.D........\n";
    const std::string e = entry({"1:2/3", "1024", "0", "2", "5"});
    // Each case sends one good entry and then fails. In the second, a valid entry and an end
    // marker follow the foreign reply, so a client that merely skipped that reply would print a
    // second row and exit with 0.
    struct row_case {
        const char *name;
        std::vector<peer_step> answer;
        std::string err;
        int status;
    } rows[] = {
        {"broken", {send_reply(0, e), close_connection()}, "connection to server broken.\n", 1},
        {"another client's reply",
         {send_reply(0, e), reply_own_id(0, e, 1), send_reply(0, e), send_reply(0, bytes("\0"))},
         "reply not for this client.\n", 1},
        {"reset", {send_reply(0, e), reset_connection()},
         "connection to server broken: Connection reset by peer.\n", 1},
        {"refused", {send_reply(0, e), send_reply(9, "queue busy")}, "queue busy.\n", 9},
        {"timeout", {send_reply(0, e), stall(20000)}, "got timeout.\n", 1},
    };
    for (const row_case &c : rows) {
        SCOPED_TRACE(c.name);
        peer p;
        run_result r = queue(&p, c.answer);
        EXPECT_EQ(r.out, listing_header + row);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

TEST(queue_test, header_is_printed_before_any_reply)
{
    peer p;
    run_result r = queue(&p, {stall(20000)});
    EXPECT_EQ(r.out, listing_header); // flushed although the run ended by time-out
    EXPECT_EQ(r.err, "got timeout.\n");
    EXPECT_EQ(r.status, 1);
}

// A fast daemon streams a long queue in one go: no stall, every row.
TEST(queue_test, hundred_thousand_entries)
{
    const int count = 100000;
    std::string stream, expect = listing_header;
    char line[128];
    for (int i = 1; i <= count; i++) {
        std::string addr = "2:5020/" + std::to_string(i);
        // Three zero bytes come before the entry: two for the client id, one for status 0. The
        // moduli vary the columns, and i % 2048 runs through every combination of the eleven
        // flags.
        stream += frame_of(bytes("\0\0\0") + entry({addr, std::to_string(i * 17), std::to_string(i % 5),
                                                 std::to_string(i % 3), std::to_string(i % 2048)}));
        std::snprintf(line, sizeof line, "%-20s %10d %10d %10d ", addr.c_str(), i * 17, i % 5,
                      i % 3);
        expect += line;
        // The expected flags column, built independently of tcmd: for i = 5, bits 0 and 2 give
        // "N.D........".
        for (int b = 0; b < 11; b++)
            expect += (i % 2048) >> b & 1 ? "NHDCIRUdrxw"[b] : '.';
        expect += '\n';
    }
    // The 2 s stall lets the client read what is already sent, as a reset may discard data still
    // waiting in its receive buffer.
    struct row {
        const char *name;
        std::string end;
        std::vector<peer_step> then;
        std::string err;
        int status;
    } rows[] = {
        {"ended by the daemon", frame_of(bytes("\0\0\0\0")), {}, "", 0},
        // Every row that came is kept, and the failure is said, not left
        // for a cron job to mail as an empty report.
        {"reset behind the last row", "", {stall(2000), reset_connection()},
         "connection to server broken: Connection reset by peer.\n", 1},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.name);
        // All frames go out as one block, so reads on the client's side need not end where a frame
        // does.
        std::vector<peer_step> answer = {send_raw(stream + c.end)};
        answer.insert(answer.end(), c.then.begin(), c.then.end());
        peer p;
        run_result r = queue(&p, answer);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        // EXPECT_EQ would print both strings on a mismatch, at 66 bytes a row some 6.6 MB each;
        // the sizes are enough to start from.
        EXPECT_TRUE(r.out == expect) << "output differs; sizes " << r.out.size() << " and "
                                     << expect.size();
    }
}

} // namespace
