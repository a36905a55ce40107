// SPDX-License-Identifier: BSD-2-Clause
// --json end to end: what tcmd writes for programs, each line read by
// python3's json through tests/json_lines.py and compared as data.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

// The checker is the oracle of every case below: it must refuse what a
// strict reader refuses, and tell values apart that only look alike.
TEST(json_e2e_test, the_checker_is_strict)
{
    struct row {
        const char *name;
        std::string out;
        bool ok;
    } rows[] = {
        {"nothing at all", "", true},
        {"objects, texts and a byte array",
         "{\"type\":\"a\",\"status\":0,\"text\":\"\\u0085\\n\"}\n{\"type\":\"b\",\"mail\":[143,224]}\n",
         true},
        {"no line end", "{\"type\":\"a\"}", false},
        {"an empty line", "{\"type\":\"a\"}\n\n", false},
        {"not an object", "[1]\n", false},
        {"type not first", "{\"status\":0,\"type\":\"a\"}\n", false},
        {"no type", "{}\n", false},
        {"a member twice", "{\"type\":\"a\",\"status\":0,\"status\":1}\n", false},
        {"NaN", "{\"type\":\"a\",\"status\":NaN}\n", false},
        {"Infinity", "{\"type\":\"a\",\"status\":-Infinity}\n", false},
        {"a fraction", "{\"type\":\"a\",\"status\":1.0}\n", false},
        {"an exponent", "{\"type\":\"a\",\"entries\":1e3}\n", false},
        {"not UTF-8", "{\"type\":\"a\",\"text\":\"\xff\"}\n", false},
        {"a raw control", "{\"type\":\"a\",\"text\":\"\x01\"}\n", false},
        {"raw DEL", "{\"type\":\"a\",\"text\":\"\x7f\"}\n", false},
        {"raw C1", "{\"type\":\"a\",\"text\":\"\xc2\x85\"}\n", false},
        {"raw U+2028", "{\"type\":\"a\",\"text\":\"\xe2\x80\xa8\"}\n", false},
        {"raw bidi", "{\"type\":\"a\",\"text\":\"\xe2\x80\xae\"}\n", false},
        {"a lone surrogate", "{\"type\":\"a\",\"text\":\"\\ud800\"}\n", false},
        {"a text neither string nor bytes", "{\"type\":\"a\",\"text\":7}\n", false},
        {"a byte past 255", "{\"type\":\"a\",\"text\":[256]}\n", false},
        {"bytes that are UTF-8", "{\"type\":\"a\",\"text\":[97]}\n", false},
        {"trailing text", "{\"type\":\"a\"} x\n", false},
        {"an object inside", "{\"type\":\"a\",\"text\":{\"bytes\":\"41\"}}\n", false},
        {"a status that is a text", "{\"type\":\"a\",\"status\":\"0\"}\n", false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(json_lines_problem(r.out).empty(), r.ok) << json_lines_problem(r.out);
    }
}

TEST(json_e2e_test, the_checker_compares_as_data)
{
    struct row {
        const char *name;
        std::string out, want;
        bool same;
    } rows[] = {
        {"members in another order", "{\"type\":\"a\",\"status\":0,\"complete\":true}\n",
         "{\"type\":\"a\",\"complete\":true,\"status\":0}\n", true},
        {"an escape and the character", "{\"type\":\"a\",\"text\":\"\\u0041\"}\n",
         "{\"type\":\"a\",\"text\":\"A\"}\n", true},
        {"true is not 1", "{\"type\":\"a\",\"complete\":true}\n", "{\"type\":\"a\",\"complete\":1}\n",
         false},
        {"\"0\" is not 0", "{\"type\":\"a\",\"status\":0}\n", "{\"type\":\"a\",\"status\":\"0\"}\n",
         false},
        {"a member more", "{\"type\":\"a\",\"status\":0,\"text\":\"\"}\n",
         "{\"type\":\"a\",\"status\":0}\n", false},
        {"lines in another order", "{\"type\":\"a\"}\n{\"type\":\"b\"}\n",
         "{\"type\":\"b\"}\n{\"type\":\"a\"}\n", false},
        {"a line more", "{\"type\":\"a\"}\n{\"type\":\"a\"}\n", "{\"type\":\"a\"}\n", false},
        {"a byte array and its string", "{\"type\":\"a\",\"text\":[255]}\n",
         "{\"type\":\"a\",\"text\":\"\\u00ff\"}\n", false},
        // {"bytes": HEX} wanted: the string of those bytes when they are
        // UTF-8, else their array.
        {"bytes that are UTF-8", "{\"type\":\"a\",\"text\":\"\xe2\xa5\xab\\n\"}\n",
         "{\"type\":\"a\",\"text\":{\"bytes\":\"e2a5ab0a\"}}\n", true},
        {"bytes that are not", "{\"type\":\"a\",\"text\":[143,224]}\n",
         "{\"type\":\"a\",\"text\":{\"bytes\":\"8fe0\"}}\n", true},
        {"a surrogate's bytes are not UTF-8", "{\"type\":\"a\",\"text\":\"\\ud800\"}\n",
         "{\"type\":\"a\",\"text\":{\"bytes\":\"eda080\"}}\n", false},
        {"an array for bytes that are UTF-8", "{\"type\":\"a\",\"text\":[65]}\n",
         "{\"type\":\"a\",\"text\":{\"bytes\":\"41\"}}\n", false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(json_lines_problem(r.out, r.want).empty(), r.same);
    }
}

// One command line run twice, plain and with --json, against peers that
// play the same script: standard error and the exit status must be the
// same, and the JSON lines the wanted objects.
struct json_run {
    const char *name;
    std::vector<std::string> args;
    std::vector<peer_step> script; // the whole of it, greeting included
    std::string want;              // the objects, one a line
    std::string err;
    int status;
    bool no_daemon = false; // the port refuses the connection
};

void check_json_runs(const std::vector<json_run> &runs)
{
    // The runs wait out their time-outs side by side.
    int refusing_fd = -1;
    unsigned refused = refusing_port(&refusing_fd);
    ASSERT_NE(refused, 0u);
    std::vector<std::unique_ptr<peer>> peers;
    std::vector<child> children;
    for (const json_run &r : runs) {
        for (bool json : {false, true}) {
            peers.push_back(std::make_unique<peer>());
            peer *p = peers.back().get();
            p->script = r.script;
            unsigned port = refused;
            if (!r.no_daemon) {
                ASSERT_TRUE(start_peer(p));
                port = p->port;
            }
            std::vector<std::string> args = {"-a", "127.0.0.1", "-P", std::to_string(port)};
            if (json)
                args.push_back("--json");
            args.insert(args.end(), r.args.begin(), r.args.end());
            children.push_back(spawn_tcmd(args, r.no_daemon ? nullptr : p));
        }
    }
    for (size_t i = 0; i < runs.size(); i++) {
        const json_run &r = runs[i];
        SCOPED_TRACE(r.name);
        run_result res[2];
        for (size_t k = 0; k < 2; k++) {
            res[k] = finish_tcmd(children[2 * i + k]);
            peers[2 * i + k]->stop = true;
            if (!r.no_daemon)
                finish_peer(peers[2 * i + k].get());
        }
        EXPECT_EQ(res[0].err, r.err);
        EXPECT_EQ(res[0].status, r.status);
        EXPECT_EQ(res[1].err, res[0].err) << "standard error is the same with --json";
        EXPECT_EQ(res[1].status, res[0].status);
        EXPECT_EQ(json_lines_problem(res[1].out, r.want), "") << res[1].out;
    }
    close(refusing_fd);
}

// Every outcome of a run, from the command line on: what it answers and
// how it ends.
TEST(json_e2e_test, each_request_and_each_end)
{
    const std::string noauth = bytes("ts-noauth\0");
    const std::string refused = std::strerror(ECONNREFUSED);
    const std::string entry1 = "\x01" + texts({"1:2/3", "1024", "0", "2", "5"});
    const std::string entry2 = "\x01" + texts({"1:2/4", "1", "2", "3", "0"});
    const std::vector<json_run> runs = {
        {"a request that succeeds", {"-Q"}, login_then({receive(), send_reply(0)}),
         R"({"type":"reply","status":0}
{"type":"end","status":0,"outcome":"ok"}
)",
         "", 0},
        {"a request refused with a text", {"-R"},
         login_then({receive(), send_reply(5, "busy")}),
         R"({"type":"reply","status":5,"text":"busy"}
{"type":"end","status":5,"outcome":"refused","message":"busy"}
)",
         "busy.\n", 5},
        {"a request refused without one, its byte past 127", {"-x", "U", "1:2/3"},
         login_then({receive(), send_reply(200)}),
         R"({"type":"reply","status":200}
{"type":"end","status":200,"outcome":"refused","message":"request refused with status 200, no reason given"}
)",
         "request refused with status 200, no reason given.\n", 200},
        {"a warning first", {"-q", "1:2/3"}, login_then({receive(), send_reply(0)}),
         R"({"type":"warning","message":"-q ignores 1 word: 1:2/3"}
{"type":"reply","status":0}
{"type":"end","status":0,"outcome":"ok"}
)",
         "warning: -q ignores 1 word: 1:2/3.\n", 0},
        {"a request broken", {"-r", "1:2/3", "F"}, login_then({receive(), close_connection()}),
         R"({"type":"end","status":1,"outcome":"broken","message":"connection to server broken"}
)",
         "connection to server broken.\n", 1},
        {"a request too long", {"-x", "U", std::string(2045, '1')}, noauth_login(),
         R"({"type":"end","status":1,"outcome":"too_long","message":"request too long for the message buffer"}
)",
         "request too long for the message buffer.\n", 1},
        {"no daemon", {"-Q"}, {},
         R"({"type":"end","status":1,"outcome":"connect","message":"can't connect to server: )" +
             refused + R"("}
)",
         "can't connect to server: " + refused + ".\n", 1, true},
        {"closed before the greeting", {"-Q"}, {close_connection()},
         R"({"type":"end","status":1,"outcome":"greeting","message":"connection to server broken"}
)",
         "connection to server broken.\n", 1},
        {"no password for a challenge", {"-Q"}, {greet("challenge-bytes")},
         R"({"type":"end","status":1,"outcome":"login","message":"can't connect: password required"}
)",
         "can't connect: password required.\n", 1},
        {"the login refused", {"-Q"}, {greet(noauth), receive(), send_reply(1, "bad password")},
         R"({"type":"end","status":1,"outcome":"login","message":"bad password"}
)",
         "bad password.\n", 1},
        {"the login's reply another client's", {"-Q"},
         {greet(noauth), receive(), reply_own_id(0, "", 1)},
         R"({"type":"end","status":1,"outcome":"broken","message":"reply not for this client"}
)",
         "reply not for this client.\n", 1},
        {"no reply in time", {"-Q"}, login_then({receive(), stall(20000)}),
         R"({"type":"end","status":1,"outcome":"timeout","message":"got timeout"}
)",
         "got timeout.\n", 1},
        {"nodes without a request", {"1:2/3"}, noauth_login(),
         R"({"type":"warning","message":"node addresses given without a request option"}
{"type":"end","status":2,"outcome":"no_request","message":"node addresses given without a request option"}
)",
         "node addresses given without a request option.\n", 2},
        {"a listing", {"-o"},
         login_then({receive(), send_reply(0, entry1), send_reply(0, entry2), send_reply(0)}),
         R"({"type":"queue_entry","address":"1:2/3","mail":"1024","files":"0","tries":"2","flags":"5","flag_bits":5,"flag_letters":"N.D........"}
{"type":"queue_entry","address":"1:2/4","mail":"1","files":"2","tries":"3","flags":"0","flag_bits":0,"flag_letters":"..........."}
{"type":"end","status":0,"outcome":"ok","entries":2,"complete":true}
)",
         "", 0},
        {"a listing refused", {"-o"}, login_then({receive(), send_reply(3, "no queue")}),
         R"({"type":"end","status":3,"outcome":"refused","message":"no queue","entries":0,"complete":false}
)",
         "no queue.\n", 3},
        {"a listing broken", {"-o"},
         login_then({receive(), send_reply(0, entry1), close_connection()}),
         R"({"type":"queue_entry","address":"1:2/3","mail":"1024","files":"0","tries":"2","flags":"5","flag_bits":5,"flag_letters":"N.D........"}
{"type":"end","status":1,"outcome":"broken","message":"connection to server broken","entries":1,"complete":false}
)",
         "connection to server broken.\n", 1},
        {"a listing whose login failed", {"-o"}, {close_connection()},
         R"({"type":"end","status":1,"outcome":"greeting","message":"connection to server broken","entries":0,"complete":false}
)",
         "connection to server broken.\n", 1},
        {"node information refused", {"-f", "1:2/3"},
         login_then({receive(), send_reply(4, "unknown node")}),
         R"({"type":"end","status":4,"outcome":"refused","message":"unknown node"}
)",
         "unknown node.\n", 4},
    };
    check_json_runs(runs);
}

// A poll says what became of each node, in order, one node or several,
// and names those it left.
TEST(json_e2e_test, a_poll_names_each_node)
{
    const std::string long_node(2041, '7'); // one byte more than a poll holds
    const std::vector<json_run> runs = {
        {"one node", {"-pc", "1:2/3"}, login_then({receive(), send_reply(0)}),
         R"({"type":"node","node":"1:2/3","outcome":"ok","status":0}
{"type":"end","status":0,"outcome":"ok"}
)",
         "", 0},
        {"success, refusals, a time-out and a node not tried",
         {"-pc", "1:2/3", "1:2/4", "1:2/5", "1:2/6", "1:2/7"},
         login_then({receive(), send_reply(0), receive(), send_reply(9, "node busy"), receive(),
                     send_reply(7), receive(), stall(20000)}),
         R"({"type":"node","node":"1:2/3","outcome":"ok","status":0}
{"type":"node","node":"1:2/4","outcome":"refused","status":9,"text":"node busy"}
{"type":"node","node":"1:2/5","outcome":"refused","status":7}
{"type":"node","node":"1:2/6","outcome":"timeout","status":1}
{"type":"not_tried","node":"1:2/7"}
{"type":"end","status":1,"outcome":"timeout","message":"1:2/6: got timeout"}
)",
         "1:2/4: node busy.\n1:2/5: request refused with status 7, no reason given.\n"
         "1:2/6: got timeout.\n1 node not tried: 1:2/7.\n",
         1},
        {"a refusal decides after a good last node", {"-K", "1:2/3", "1:2/4"},
         login_then({receive(), send_reply(3, "down"), receive(), send_reply(0)}),
         R"({"type":"node","node":"1:2/3","outcome":"refused","status":3,"text":"down"}
{"type":"node","node":"1:2/4","outcome":"ok","status":0}
{"type":"end","status":3,"outcome":"refused","message":"1:2/3: down"}
)",
         "1:2/3: down.\n", 3},
        {"a broken connection, each later node too", {"-K", "1:2/3", "1:2/4", "1:2/5"},
         login_then({receive(), send_reply(0), receive(), close_connection()}),
         R"({"type":"node","node":"1:2/3","outcome":"ok","status":0}
{"type":"node","node":"1:2/4","outcome":"broken","status":1}
{"type":"node","node":"1:2/5","outcome":"broken","status":1}
{"type":"end","status":1,"outcome":"broken","message":"1:2/5: connection to server broken"}
)",
         "1:2/4: connection to server broken.\n1:2/5: connection to server broken.\n", 1},
        {"replies too short and not ours", {"-p", "1:2/3", "1:2/4"},
         login_then({receive(), send_raw(bytes("\x02\0\0\0")), receive(),
                     reply_own_id(0, "", 1)}),
         R"({"type":"node","node":"1:2/3","outcome":"too_short","status":1}
{"type":"node","node":"1:2/4","outcome":"not_ours","status":1}
{"type":"end","status":1,"outcome":"broken","message":"1:2/4: reply not for this client"}
)",
         "1:2/3: reply too short.\n1:2/4: reply not for this client.\n", 1},
        {"a node too long, refused unsent", {"-pc", long_node, "1:2/4"},
         login_then({receive(), send_reply(0)}),
         R"({"type":"node","node":")" + long_node + R"(","outcome":"too_long","status":1}
{"type":"node","node":"1:2/4","outcome":"ok","status":0}
{"type":"end","status":1,"outcome":"too_long","message":")" + long_node.substr(0, 100) +
             R"(...: request too long for the message buffer"}
)",
         long_node.substr(0, 100) + "...: request too long for the message buffer.\n", 1},
    };
    check_json_runs(runs);
}

using args_list = std::vector<std::string>;

// The wanted value of a text sent as these bytes, for the checker to judge
// (tests/json_lines.py): a string when they are UTF-8, else their array.
std::string bytes_of(const std::string &text) { return "{\"bytes\":\"" + to_hex(text) + "\"}"; }

std::string entry(const std::vector<std::string> &t) { return std::string(1, '\x01') + texts(t); }

// Logs in, takes the request and plays answer; runs tcmd --json args.
run_result answered(peer *p, const args_list &args, const std::vector<peer_step> &answer)
{
    p->script = login_then({receive()});
    p->script.insert(p->script.end(), answer.begin(), answer.end());
    args_list full = {"--json"};
    full.insert(full.end(), args.begin(), args.end());
    return run_against(p, full);
}

const std::string no_flags = R"("flags":"","flag_bits":0,"flag_letters":"..........."})";

TEST(json_e2e_test, a_listing_says_whether_it_came_whole)
{
    const std::string first =
        R"({"type":"queue_entry","address":"1:2/3","mail":"1024","files":"0","tries":"2",)"
        R"("flags":"5","flag_bits":5,"flag_letters":"N.D........"})" "\n";
    const std::string second =
        R"({"type":"queue_entry","address":"1:2/4","mail":"1","files":"2","tries":"3",)"
        R"("flags":"4095","flag_bits":2047,"flag_letters":"NHDCIRUdrxw"})" "\n";
    struct row {
        const char *name;
        std::vector<peer_step> answer;
        std::string want, err;
        int status;
    } rows[] = {
        {"complete",
         {send_reply(0, entry({"1:2/3", "1024", "0", "2", "5"})),
          send_reply(0, entry({"1:2/4", "1", "2", "3", "4095"})), send_reply(0, bytes("\0"))},
         first + second + R"({"type":"end","status":0,"outcome":"ok","entries":2,"complete":true})" "\n",
         "", 0},
        {"empty", {send_reply(0, bytes("\0"))},
         R"({"type":"end","status":0,"outcome":"ok","entries":0,"complete":true})" "\n", "", 0},
        {"an entry with texts missing", {send_reply(0, entry({"1:2/5"})), send_reply(0, "")},
         R"({"type":"queue_entry","address":"1:2/5","mail":"","files":"","tries":"",)" + no_flags +
             "\n" R"({"type":"end","status":0,"outcome":"ok","entries":1,"complete":true})" "\n",
         "", 0},
        {"refused after an entry",
         {send_reply(0, entry({"1:2/3", "1024", "0", "2", "5"})), send_reply(7, "gone")},
         first + R"({"type":"end","status":7,"outcome":"refused","message":"gone","entries":1,)"
                 R"("complete":false})" "\n",
         "gone.\n", 7},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        peer p;
        run_result res = answered(&p, {"-o"}, r.answer);
        EXPECT_EQ(json_lines_problem(res.out, r.want), "");
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(res.status, r.status);
    }
}

TEST(json_e2e_test, node_information)
{
    const std::string end_ok = R"({"type":"end","status":0,"outcome":"ok"})" "\n";
    struct row {
        const char *name;
        std::vector<peer_step> answer;
        std::string want, err;
        int status;
    } rows[] = {
        {"seven texts and the hours", {send_reply(0, texts(sample_node))},
         R"({"type":"node_info","address":"2:5020/1","station":"Station","place":"Moscow",)"
         R"("sysop":"A. Sysop","phone":"7-095-555","flags":"CM,XA","speed":"33600",)"
         R"("work_time":"00:00-24:00"})" "\n" + end_ok,
         "", 0},
        // Where the plain lines stop, every text sent is there.
        {"an empty text in the middle", {send_reply(0, texts({"2:5020/1", "", "Moscow"}))},
         R"({"type":"node_info","address":"2:5020/1","station":"","place":"Moscow"})" "\n" + end_ok,
         "", 0},
        {"no texts", {send_reply(0, "")}, R"({"type":"node_info"})" "\n" + end_ok, "", 0},
        {"broken", {close_connection()},
         R"({"type":"end","status":1,"outcome":"broken","message":"connection to server broken"})" "\n",
         "connection to server broken.\n", 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        peer p;
        run_result res = answered(&p, {"-f", "2:5020/1"}, r.answer);
        EXPECT_EQ(json_lines_problem(res.out, r.want), "");
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(res.status, r.status);
    }
}

// Each text comes back as the daemon's bytes, in a queue entry and in node
// information alike, up to the longest a reply holds.
TEST(json_e2e_test, texts_as_the_daemon_sent_them)
{
    std::string c0;
    for (int c = 1; c < 0x20; c++) // a zero byte ends a text
        c0 += static_cast<char>(c);
    struct row {
        const char *name;
        std::string text;
    } rows[] = {
        {"every C0 byte but NUL, and DEL", c0 + "\x7f"},
        {"a line end that would forge a row", "1\n9:9/9 0 0 0"},
        {"quote and backslash", "\"a\\b\""},
        {"C1 in UTF-8", "\xc2\x80\xc2\x85\xc2\x9f"},
        {"U+2028 and U+2029", "a\xe2\x80\xa8" "b\xe2\x80\xa9"},
        {"bidi controls", "\xd8\x9c\xe2\x80\x8e\xe2\x80\xae\xe2\x81\xa6"},
        {"UTF-8 Cyrillic", "\xd0\x9f\xd1\x80\xd0\xb8"},
        {"a cut sequence", "ab\xe2\x82"},
        {"an overlong form", "\xc0\xaf"},
        {"a surrogate", "\xed\xa0\x80"},
        {"CP866 bytes", "\x8f\xe0\xa8\xa2\xa5\xe2"},
        {"CP866 that happens to be UTF-8", "\xe2\xa5\xab"},
        {"2,040 control bytes", std::string(2040, '\x1b')},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        peer p;
        run_result res = answered(&p, {"-o"}, {send_reply(0, entry({r.text})), send_reply(0, "")});
        EXPECT_EQ(json_lines_problem(res.out,
                                     R"({"type":"queue_entry","address":)" + bytes_of(r.text) +
                                         R"(,"mail":"","files":"","tries":"",)" + no_flags + "\n"
                                         R"({"type":"end","status":0,"outcome":"ok","entries":1,)"
                                         R"("complete":true})" "\n"),
                  "");
        EXPECT_EQ(res.status, 0);

        peer q;
        res = answered(&q, {"-f", "2:5020/1"}, {send_reply(0, texts({r.text}))});
        EXPECT_EQ(json_lines_problem(res.out, R"({"type":"node_info","address":)" + bytes_of(r.text) +
                                                  "}\n" R"({"type":"end","status":0,"outcome":"ok"})" "\n"),
                  "");
        EXPECT_EQ(res.status, 0);
    }
}

} // namespace
