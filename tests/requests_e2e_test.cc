// SPDX-License-Identifier: BSD-2-Clause
// The node and file requests, end to end: what tcmd sends to the test peer
// byte for byte, what it prints and how it exits.

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tests/harness.h"

namespace {

using args_list = std::vector<std::string>;

const std::string too_long = "request too long for the message buffer.\n";

// Runs tcmd, answering its one request with status and text.
run_result run_request(peer *p, const args_list &args, unsigned char status = 0,
                       const run_options &opt = run_options())
{
    p->script = login_then({receive(), send_reply(status, "refused")});
    return run_against(p, args, opt);
}

std::string err_for(unsigned char status) { return status == 0 ? "" : "refused.\n"; }

std::string joined(const args_list &args)
{
    std::string s;
    for (const std::string &a : args)
        s += (s.empty() ? "" : " ") + a.substr(0, 40);
    return s;
}

TEST(requests_e2e_test, bodies_as_sent)
{
    struct row {
        args_list args;
        std::string body;
        unsigned char status;
        std::string warning = ""; // about words the request ignores
    } rows[] = {
        {{"-pc", "1:2/3"}, bytes("\0\0A1:2/3\0C\0\0\0"), 0},
        {{"-p", "1:2/3"}, bytes("\0\0A1:2/3\0?\0\0\0"), 0},
        {{"-K", "1:2/3"}, bytes("\0\0J1:2/3\0?\0\0\0"), 3},
        {{"-r", "1:2/3", "FILES"}, bytes("\0\0B1:2/3\0FILES\0\0\0"), 0},
        {{"-r", "1:2/3"}, bytes("\0\0B1:2/3\0\0\0"), 2},
        {{"-r", "1:2/3", "a", "-b", "*.zip"}, bytes("\0\0B1:2/3\0a\0-b\0*.zip\0\0\0"), 0},
        {{"-x", "UW", "1:2/3", "2:3/4"}, bytes("\0\0E1:2/3\0UW\0"), 0,
         "warning: -x ignores 1 word: 2:3/4.\n"},
        {{"-x", "", "1:2/3"}, bytes("\0\0E1:2/3\0\0"), 0},
        {{"-R"}, bytes("\0\0F"), 133},
        {{"-q", "1:2/3"}, bytes("\0\0G"), 0, "warning: -q ignores 1 word: 1:2/3.\n"},
        {{"-Q"}, bytes("\0\0I"), 255},
        {{"-H", "ttyd0", "1:2/3"}, bytes("\0\0Nttyd0\0"), 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(joined(r.args));
        peer p;
        run_result res = run_request(&p, r.args, r.status);
        ASSERT_EQ(p.received.size(), 2u);
        EXPECT_EQ(p.received[1], r.body);
        EXPECT_EQ(res.status, r.status);
        EXPECT_EQ(res.err, r.warning + err_for(r.status));
        EXPECT_EQ(res.out, "");
    }
}

TEST(requests_e2e_test, hangup_without_tty_name_shows_usage)
{
    peer p;
    run_result res = run_request(&p, {"-H", "", "1:2/3"});
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err, "option -H needs a tty name.\n" + usage_text());
    EXPECT_EQ(res.status, 2);
    EXPECT_EQ(p.connections, 0);
}

TEST(requests_e2e_test, poll_of_several_nodes_fails_when_any_node_failed)
{
    struct row {
        const char *name;
        unsigned char status[3];
        int exit_status;
    } rows[] = {
        {"all succeed", {0, 0, 0}, 0},
        {"first fails, last succeeds", {5, 0, 0}, 5},
        {"two fail, last succeeds", {5, 7, 0}, 7},
        {"last fails", {0, 0, 9}, 9},
        {"first and last fail", {5, 0, 9}, 9},
    };
    const args_list nodes = {"1:2/3", "2:5020/1.7", "3:4/5"};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        peer p;
        p.script = noauth_login();
        std::string err;
        for (int i = 0; i < 3; i++) {
            // Nothing may come before the reply; a long failure text fills
            // the buffer the next request is built in.
            p.script.push_back(receive());
            p.script.push_back(expect_quiet(150));
            std::string text = "node " + std::to_string(i) + " " + std::string(200, 'x');
            p.script.push_back(send_reply(r.status[i], text));
            if (r.status[i] != 0)
                err += nodes[static_cast<size_t>(i)] + ": " + text + ".\n";
        }
        args_list args = {"-ph"};
        args.insert(args.end(), nodes.begin(), nodes.end());
        run_result res = run_against(&p, args);
        EXPECT_EQ(p.early, 0);
        ASSERT_EQ(p.received.size(), 4u);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(p.received[static_cast<size_t>(i) + 1],
                      bytes("\0\0A") + nodes[static_cast<size_t>(i)] + bytes("\0H\0\0\0"));
        EXPECT_EQ(res.err, err);
        EXPECT_EQ(res.status, r.exit_status);
    }
}

// A reply longer than the buffer is taken cut, and the rest of its frame
// is dropped: it cannot stand in for the next node's reply, whose refusal
// is seen and gives the run its status.
TEST(requests_e2e_test, a_long_reply_hides_no_later_node_in_a_poll)
{
    for (size_t body : {size_t{2045}, size_t{2046}, size_t{3000}, size_t{65535}}) {
        SCOPED_TRACE(body);
        peer p;
        p.script = noauth_login();
        p.script.push_back(receive());
        // Past the 2045 bytes a reply may have, the rest of a long body
        // would read as a frame of its own: a good reply.
        std::string payload(2042, 'x');
        if (body > 2045 + 5) {
            size_t posing = body - 2045 - 2;
            payload += std::string(1, static_cast<char>(posing & 0xff)) +
                       std::string(1, static_cast<char>(posing >> 8)) + bytes("\0\0\0") +
                       std::string(posing - 3, 'y');
        } else {
            payload += std::string(body - 2045, 'z');
        }
        ASSERT_EQ(payload.size() + 3, body);
        p.script.push_back(send_reply(0, payload));
        p.script.push_back(receive());
        p.script.push_back(send_reply(7, "not now"));
        run_result res = run_against(&p, {"-pc", "1:2/3", "1:2/4"});
        EXPECT_EQ(res.err, "1:2/4: not now.\n");
        EXPECT_EQ(res.status, 7);
        EXPECT_EQ(res.out, "");
        ASSERT_EQ(p.received.size(), 3u);
        EXPECT_EQ(p.received[2], bytes("\0\0A1:2/4\0C\0\0\0"));
    }
}

TEST(requests_e2e_test, broken_connection_in_a_poll_reports_each_remaining_node)
{
    peer p;
    p.script = noauth_login();
    p.script.push_back(receive());
    p.script.push_back(send_reply(0));
    p.script.push_back(receive());
    p.script.push_back(close_connection());
    run_result res = run_against(&p, {"-K", "1:2/3", "1:2/4", "1:2/5"});
    EXPECT_EQ(res.err, "1:2/4: connection to server broken.\n"
                       "1:2/5: connection to server broken.\n");
    EXPECT_EQ(res.status, 1);
    ASSERT_EQ(p.received.size(), 3u);
    EXPECT_EQ(p.received[2], bytes("\0\0J1:2/4\0?\0\0\0"));
}

// A reply that never comes ends a poll at once, as a late one could be
// taken for the next node's; the line after the time-out names the nodes
// left. The runs wait out their time-outs side by side.
TEST(requests_e2e_test, a_time_out_ends_a_poll_naming_the_nodes_not_tried)
{
    // "60 nodes not tried:" and 40 addresses of 11 characters, each behind
    // a blank, take 499 characters: a 41st would pass the 506 that the
    // line's 510 leave before " ...".
    args_list many = {"-pc", "1:2/3"};
    std::string shown;
    for (int i = 0; i < 60; i++) {
        many.push_back("2:5020/" + std::to_string(1000 + i));
        if (i < 40)
            shown += " " + many.back();
    }
    const std::vector<peer_step> at_first = {receive(), stall(20000)};
    struct row {
        const char *name;
        args_list args;
        std::vector<peer_step> steps; // after the login
        std::string err;
        size_t requests; // how many reached the peer
    } rows[] = {
        {"at the first of three", {"-pc", "1:2/3", "1:2/4", "1:2/5"}, at_first,
         "1:2/3: got timeout.\n2 nodes not tried: 1:2/4 1:2/5.\n", 1},
        {"a kill, after a refusal", {"-K", "1:2/3", "1:2/4", "1:2/5"},
         {receive(), send_reply(9, "busy"), receive(), stall(20000)},
         "1:2/3: busy.\n1:2/4: got timeout.\n1 node not tried: 1:2/5.\n", 2},
        {"at the last node: none left", {"-p", "1:2/3", "1:2/4"},
         {receive(), send_reply(0), receive(), stall(20000)}, "1:2/4: got timeout.\n", 2},
        {"one node", {"-p", "1:2/3"}, at_first, "got timeout.\n", 1},
        {"more than the line holds", many, at_first,
         "1:2/3: got timeout.\n60 nodes not tried:" + shown + " ....\n", 1},
    };
    constexpr size_t count = sizeof rows / sizeof rows[0];
    peer peers[count];
    child children[count];
    for (size_t i = 0; i < count; i++) {
        peers[i].script = login_then(rows[i].steps);
        ASSERT_TRUE(start_peer(&peers[i]));
        args_list args = {"-a", "127.0.0.1", "-P", std::to_string(peers[i].port)};
        args.insert(args.end(), rows[i].args.begin(), rows[i].args.end());
        children[i] = spawn_tcmd(args, &peers[i]);
    }
    for (size_t i = 0; i < count; i++) {
        const row &r = rows[i];
        SCOPED_TRACE(r.name);
        run_result res = finish_tcmd(children[i]);
        peers[i].stop = true;
        finish_peer(&peers[i]);
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(res.out, "");
        ASSERT_EQ(peers[i].received.size(), r.requests + 1);
        for (size_t k = 0; k < r.requests; k++)
            EXPECT_EQ(peers[i].received[k + 1].substr(3, r.args[k + 1].size()), r.args[k + 1]);
    }
}

// With several nodes every line about one node's request begins with that
// node; with one, the lines are as they always were.
TEST(requests_e2e_test, each_line_of_a_poll_of_several_nodes_names_its_node)
{
    const std::string long_node = "2:5020/" + std::string(143, '7'); // 150 characters
    const std::string node_100 = "2:5020/" + std::string(93, '7');   // 100: shown whole
    // 11 bytes, then two-byte letters: the 101st byte is the second of one.
    std::string utf8_node = "2:5020/1@xy";
    for (int i = 0; i < 60; i++)
        utf8_node += "\xc3\xa9";
    const std::string utf8_shown = utf8_node.substr(0, 99) + "...";
    const std::string reset_text = std::strerror(ECONNRESET);
    struct row {
        const char *name;
        args_list args;
        std::vector<peer_step> steps; // after the login
        std::string err;
        int status;
        size_t requests; // how many reached the peer
    } rows[] = {
        {"two of five refused",
         {"-pc", "2:5020/1", "2:5020/2", "2:5020/3", "2:5020/4", "2:5020/5"},
         {receive(), send_reply(0), receive(), send_reply(9, "node busy"), receive(),
          send_reply(0), receive(), send_reply(9, "node busy"), receive(), send_reply(0)},
         "2:5020/2: node busy.\n2:5020/4: node busy.\n", 9, 5},
        {"kill refused without a reason",
         {"-K", "1:2/3", "1:2/4"},
         {receive(), send_reply(7), receive(), send_reply(0)},
         "1:2/3: request refused with status 7, no reason given.\n", 7, 2},
        {"a reply for another client",
         {"-p", "1:2/3", "1:2/4"},
         {receive(), send_reply(0), receive(), reply_own_id(0, "", 1)},
         "1:2/4: reply not for this client.\n", 1, 2},
        {"a reply too short",
         {"-p", "1:2/3", "1:2/4"},
         {receive(), send_raw(bytes("\x02\0\0\0")), receive(), send_reply(0)},
         "1:2/3: reply too short.\n", 1, 2},
        {"a reset, then a closed connection",
         {"-K", "1:2/3", "1:2/4", "1:2/5"},
         {receive(), stall(100), reset_connection()},
         "1:2/3: connection to server broken: " + reset_text + ".\n" +
             "1:2/4: connection to server broken.\n1:2/5: connection to server broken.\n",
         1, 1},
        {"a long address cut to 100 characters",
         {"-pc", long_node, node_100},
         {receive(), send_reply(3, "no such node"), receive(), send_reply(4, "down")},
         long_node.substr(0, 100) + "...: no such node.\n" + node_100 + ": down.\n", 4, 2},
        {"an address cut between characters",
         {"-pc", utf8_node, "1:2/3"},
         {receive(), send_reply(3, "no such node"), receive(), send_reply(0)},
         utf8_shown + ": no such node.\n", 3, 2},
        {"one node: the line as it always was",
         {"-pc", "2:5020/2"},
         {receive(), send_reply(9, "node busy")},
         "node busy.\n", 9, 1},
        {"one node without a reason",
         {"-K", "2:5020/2"},
         {receive(), send_reply(7)},
         "request refused with status 7, no reason given.\n", 7, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        peer p;
        p.script = login_then(r.steps);
        run_result res = run_against(&p, r.args);
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(res.status, r.status);
        EXPECT_EQ(res.out, "");
        // Every node's request went out as typed, whatever its line says.
        const char code = r.args[0] == "-K" ? 'J' : 'A';
        const char flavor = r.args[0] == "-pc" ? 'C' : '?';
        ASSERT_EQ(p.received.size(), r.requests + 1);
        for (size_t i = 0; i < r.requests; i++)
            EXPECT_EQ(p.received[i + 1], bytes("\0\0") + code + r.args[i + 1] + '\0' + flavor +
                                             bytes("\0\0\0"));
    }
}

TEST(requests_e2e_test, request_that_does_not_fit_is_refused_whole)
{
    const std::string node_max(2040, '1'); // poll body of exactly 2048 bytes
    struct row {
        const char *name;
        args_list args;
        std::string err;
        std::vector<std::string> sent; // requests after the login
        int status;
    } rows[] = {
        {"poll address filling the buffer", {"-pc", node_max}, "",
         {bytes("\0\0A") + node_max + bytes("\0C\0\0\0")}, 0},
        {"poll address too long", {"-pc", node_max + "1"}, too_long, {}, 1},
        {"one poll address of three too long", {"-pc", "1:2/3", node_max + "1", "1:2/4"},
         std::string(100, '1') + "...: " + too_long,
         {bytes("\0\0A1:2/3\0C\0\0\0"), bytes("\0\0A1:2/4\0C\0\0\0")}, 1},
        {"file name too long", {"-r", "1:2/3", std::string(2037, 'f')}, too_long, {}, 1},
        {"file list too long", {"-r", "1:2/3", std::string(1000, 'f'), std::string(1100, 'g')},
         too_long, {}, 1},
        {"states too long", {"-x", std::string(100, 'U'), std::string(2000, '1')}, too_long, {},
         1},
        {"attach address too long", {"-s", std::string(2043, '1'), "/"}, too_long, {}, 1},
        {"node information address filling the buffer", {"-f", std::string(2044, '1')}, "",
         {bytes("\0\0H") + std::string(2044, '1') + bytes("\0")}, 0},
        {"node information address too long", {"-f", std::string(2045, '1')}, too_long, {}, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        peer p;
        p.script = noauth_login_accepting(r.sent.size());
        run_result res = run_against(&p, r.args);
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(res.status, r.status);
        ASSERT_EQ(p.received.size(), r.sent.size() + 1);
        for (size_t i = 0; i < r.sent.size(); i++)
            EXPECT_EQ(p.received[i + 1], r.sent[i]);
    }
}

// A directory of files to attach, removed with everything in it.
struct attach_dir {
    std::string dir;
    attach_dir()
    {
        std::string tmpl = testing::TempDir();
        if (tmpl.empty() || tmpl.back() != '/')
            tmpl += '/';
        tmpl += "tcmd-attach-XXXXXX";
        std::vector<char> t(tmpl.begin(), tmpl.end());
        t.push_back('\0');
        if (mkdtemp(t.data()) == nullptr)
            std::abort();
        // The real path, as getcwd gives it; open to every user, so that
        // a test may run tcmd as another one.
        char real[PATH_MAX];
        if (realpath(t.data(), real) == nullptr || chmod(real, 0755) != 0)
            std::abort();
        dir = real;
    }
    ~attach_dir()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string path(const std::string &name) const { return dir + "/" + name; }
    std::string file(const std::string &name, mode_t mode = 0644) const
    {
        std::string p = path(name);
        FILE *f = std::fopen(p.c_str(), "w");
        if (f == nullptr)
            std::abort();
        std::fputs("data\n", f);
        std::fclose(f);
        if (chmod(p.c_str(), mode) != 0)
            std::abort();
        return p;
    }
};

// The attach body for node 1:2/3 with the given entries.
std::string attach_body(char flavor, const std::vector<std::string> &entries)
{
    std::string b = bytes("\0\0D1:2/3\0") + flavor + '\0';
    for (const std::string &e : entries)
        b += e + '\0';
    return b + bytes("\0\0");
}

// An absolute path of len bytes (len - 24 or more) to the file a.txt or
// ab.txt in d, made long with "./".
std::string path_of_length(const attach_dir &d, size_t len)
{
    size_t room = len - d.dir.size() - 1;
    std::string name = room % 2 == 1 ? "a.txt" : "ab.txt";
    std::string p = d.dir + "/";
    for (size_t i = 0; i < (room - name.size()) / 2; i++)
        p += "./";
    return p + name;
}

TEST(requests_e2e_test, attach_checks_each_file)
{
    attach_dir d;
    const std::string a = d.file("a.txt");
    d.file("ab.txt");
    // Behind the 11 bytes of "\0\0D1:2/3\0C\0", entries of 2035 bytes leave
    // room for the closing two; entries of 2037 end at the buffer's end.
    const std::string p1016 = path_of_length(d, 1016);
    const std::string p1017 = path_of_length(d, 1017);
    const std::string p1018 = path_of_length(d, 1018);
    const std::string sub = d.path("sub");
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    const std::string link = d.path("link");
    ASSERT_EQ(symlink("a.txt", link.c_str()), 0);
    const std::string none = d.path("none");
    const std::string long_abs = "/" + std::string(1100, 'a');
    const std::string long_rel(1020, 'b');
    std::string long_letters = "b"; // the 101st byte is the second of a letter
    for (int i = 0; i < 600; i++)
        long_letters += "\xc3\xa9";
    const std::string skipped_missing =
        "can't access to " + none + ": " + std::strerror(ENOENT) + ". skipped.\n";
    const std::string skipped_dir = "file " + sub + " is not regular file. skipped.\n";
    const std::string fifo = d.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    auto skipped = [](const std::string &path) {
        return "file " + path + " is not regular file. skipped.\n";
    };
    const std::string no_files = "no files to send.\n";
    // 2 GiB, one more than a 32-bit file offset holds; sparse, so it costs
    // no disk.
    const std::string big = d.path("big.bin");
    ASSERT_EQ(truncate(d.file("big.bin").c_str(), off_t(1) << 31), 0);

    struct row {
        const char *name;
        args_list files; // after -sc 1:2/3, or -k -sc 1:2/3
        bool kill;
        std::string err;
        std::vector<std::string> entries; // empty: nothing sent
    } rows[] = {
        {"relative name joined to the directory", {"a.txt"}, false, "", {a}},
        {"not normalised", {"./a.txt"}, false, "", {d.dir + "/./a.txt"}},
        {"absolute name as typed", {a}, false, "", {a}},
        {"link to a regular file under its own path", {"link"}, false, "", {link}},
        {"file of 2 GiB", {"big.bin"}, false, "", {big}},
        {"kill mark on a writable file", {"a.txt", "link"}, true, "", {"^" + a, "^" + link}},
        {"directory left out", {"sub", "a.txt"}, false, skipped_dir, {a}},
        // Neither a regular file nor a directory: a FIFO, a character device.
        {"FIFO left out", {"fifo", "a.txt"}, false, skipped(fifo), {a}},
        {"device left out", {"/dev/null", "a.txt"}, true, skipped("/dev/null"), {"^" + a}},
        {"missing file left out", {"a.txt", "none", "a.txt"}, false, skipped_missing, {a, a}},
        {"no file names", {}, false, no_files, {}},
        {"every file fails", {"none", "sub"}, true, skipped_missing + skipped_dir + no_files, {}},
        {"absolute path too long",
         {long_abs, "a.txt"},
         false,
         "path of /" + std::string(99, 'a') + "... is too long. skipped.\n",
         {a}},
        {"relative path too long",
         {long_rel},
         false,
         "path of " + std::string(100, 'b') + "... is too long. skipped.\n" + no_files,
         {}},
        {"path too long, its name cut between letters",
         {long_letters},
         false,
         "path of " + long_letters.substr(0, 99) + "... is too long. skipped.\n" + no_files,
         {}},
        {"file list filling the buffer", args_list(2048 / a.size() + 1, a), false, too_long,
         {}},
        {"entries and their end filling the buffer", {p1016, p1017}, false, "", {p1016, p1017}},
        {"entries ending at the buffer's end", {p1017, p1018}, false, too_long, {}},
        {"kill-marked entries ending at the buffer's end, then one more", {p1016, p1017, "a.txt"},
         true, too_long, {}},
    };

    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        peer p;
        args_list args;
        if (r.kill)
            args.push_back("-k");
        args.insert(args.end(), {"-sc", "1:2/3"});
        args.insert(args.end(), r.files.begin(), r.files.end());
        run_options opt;
        opt.cwd = d.dir;
        run_result res = run_request(&p, args, 0, opt);
        EXPECT_EQ(res.err, r.err);
        if (r.entries.empty()) {
            EXPECT_EQ(res.status, 1);
            EXPECT_EQ(p.received.size(), 1u);
        } else {
            EXPECT_EQ(res.status, 0);
            ASSERT_EQ(p.received.size(), 2u);
            EXPECT_EQ(p.received[1], attach_body('C', r.entries));
        }
    }
}

// A relative name that makes d.dir's path len bytes long, in components of
// at most 200 bytes, as a file system takes them.
std::string name_of_path_length(const attach_dir &d, size_t len)
{
    std::string name;
    size_t want = len - d.dir.size() - 1;
    while (name.size() < want) {
        size_t part = std::min<size_t>(200, want - name.size());
        // No component of one byte and no name ending in '/'.
        if (want - name.size() - part == 1)
            part--;
        name += std::string(part, 'p');
        if (name.size() < want)
            name += '/';
    }
    return name;
}

// A diagnostic holds 510 characters: a path that fits is shown whole, a
// longer one is cut where the room ends and marked "...", so the reason and
// "skipped" stay; never inside a UTF-8 character.
TEST(requests_e2e_test, attach_lines_keep_their_reason_whatever_the_path)
{
    attach_dir d;
    const std::string missing = std::string(": ") + std::strerror(ENOENT) + ". skipped";
    const size_t missing_room = 510 - std::strlen("can't access to ") - missing.size();
    const std::string not_regular = " is not regular file. skipped";
    const size_t dir_room = 510 - std::strlen("file ") - not_regular.size();

    // Two-byte letters, one byte shifted so that the cut falls inside one;
    // starts holds where each character begins, the oracle of the cut.
    std::string letters = d.dir + "/";
    letters += (letters.size() + missing_room - 3) % 2 == 1 ? "n/" : "nn/";
    std::vector<size_t> starts;
    while (letters.size() < 700) {
        for (int i = 0; i < 90; i++) {
            starts.push_back(letters.size());
            letters += "\xc3\xa9";
        }
        letters += '/';
    }
    size_t letters_shown = 0;
    for (size_t b : starts)
        if (b <= missing_room - 3)
            letters_shown = b;
    ASSERT_EQ(letters_shown, missing_room - 4);

    struct row {
        const char *name;
        std::string path;
        bool directory; // made, as a directory; else it does not exist
        std::string err;
    } rows[] = {
        {"missing, the line full", d.path(name_of_path_length(d, missing_room)), false, ""},
        {"missing, one byte more", d.path(name_of_path_length(d, missing_room + 1)), false, ""},
        {"missing, the longest path", d.path(name_of_path_length(d, 1023)), false, ""},
        {"missing, cut between letters", letters, false, ""},
        {"a directory, the line full", d.path(name_of_path_length(d, dir_room)), true, ""},
        {"a directory, one byte more", d.path(name_of_path_length(d, dir_room + 1)), true, ""},
    };
    rows[0].err = "can't access to " + rows[0].path + missing;
    rows[1].err = "can't access to " + rows[1].path.substr(0, missing_room - 3) + "..." + missing;
    rows[2].err = "can't access to " + rows[2].path.substr(0, missing_room - 3) + "..." + missing;
    rows[3].err = "can't access to " + letters.substr(0, letters_shown) + "..." + missing;
    rows[4].err = "file " + rows[4].path + not_regular;
    rows[5].err = "file " + rows[5].path.substr(0, dir_room - 3) + "..." + not_regular;

    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        if (r.directory)
            std::filesystem::create_directories(r.path);
        EXPECT_LE(r.err.size(), 510u);
        peer p;
        run_options opt;
        opt.cwd = d.dir;
        run_result res = run_request(&p, {"-sc", "1:2/3", r.path.substr(d.dir.size() + 1)}, 0, opt);
        EXPECT_EQ(res.err, r.err + ".\nno files to send.\n");
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(p.received.size(), 1u);
    }
}

// A name is shown whole when it fits in what the message shows, and marked
// as cut only when it does not: a name of exactly that length is whole.
TEST(requests_e2e_test, too_long_path_shows_a_name_of_the_shown_length_whole)
{
    attach_dir d;
    // A working directory long enough that no name of 100 characters fits
    // behind it in a path, yet short enough for getcwd.
    std::string cwd = d.dir;
    while (cwd.size() < 950) {
        cwd += "/" + std::string(std::min<size_t>(200, 950 - cwd.size()), 'd');
        ASSERT_EQ(mkdir(cwd.c_str(), 0755), 0) << cwd.size();
    }
    const std::string name(100, 'c');
    peer p;
    run_options opt;
    opt.cwd = cwd;
    run_result r = run_request(&p, {"-sc", "1:2/3", name}, 0, opt);
    EXPECT_EQ(r.err, "path of " + name + " is too long. skipped.\nno files to send.\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(p.received.size(), 1u);
}

TEST(requests_e2e_test, attach_relative_name_without_working_directory)
{
    // A working directory too deep for the path buffer cannot be fetched:
    // the relative name is skipped, the absolute one still goes.
    attach_dir d;
    const std::string a = d.file("a.txt");
    std::string deep = d.dir;
    while (deep.size() < 1100) {
        deep += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    peer p;
    run_options opt;
    opt.cwd = deep;
    run_result res = run_request(&p, {"-s", "1:2/3", "a.txt", a}, 0, opt);
    EXPECT_EQ(res.err, std::string("can't get current directory for a.txt: ") +
                           std::strerror(ERANGE) + ". skipped.\n");
    EXPECT_EQ(res.status, 0);
    ASSERT_EQ(p.received.size(), 2u);
    EXPECT_EQ(p.received[1], attach_body('?', {a}));

    // A name too long for the line is cut, not the reason.
    const std::string why = std::string(": ") + std::strerror(ERANGE) + ". skipped";
    const size_t room = 510 - std::strlen("can't get current directory for ") - why.size();
    const std::string name(600, 'n');
    peer p2;
    res = run_request(&p2, {"-s", "1:2/3", name}, 0, opt);
    EXPECT_EQ(res.err, "can't get current directory for " + name.substr(0, room - 3) + "..." +
                           why + ".\nno files to send.\n");
    EXPECT_EQ(res.status, 1);
}

TEST(requests_e2e_test, attach_without_write_or_read_access)
{
    // access() grants root everything: run tcmd as an unprivileged user.
    attach_dir d;
    run_options opt;
    std::string ro, secret;
    if (geteuid() == 0) {
        const passwd *pw = getpwnam("nobody");
        if (pw == nullptr || pw->pw_uid == 0)
            GTEST_SKIP() << "running as root and no unprivileged user to run as";
        opt.uid = pw->pw_uid;
        opt.gid = pw->pw_gid;
        // A copy of the binary that user can run, wherever the build lies.
        opt.program = d.path("tcmd");
        opt.program_is_tcmd = true;
        std::filesystem::copy_file(tcmd_path, opt.program);
        chmod(opt.program.c_str(), 0755);
        ro = d.file("ro.txt", 0644);
        secret = d.file("secret.txt", 0600);
    } else {
        ro = d.file("ro.txt", 0444);
        secret = d.file("secret.txt", 0);
    }
    // A path too long for the warning's line is cut, not the warning.
    const std::string long_name = name_of_path_length(d, 600);
    std::filesystem::create_directories(d.path(long_name.substr(0, long_name.rfind('/'))));
    const std::string long_ro = d.file(long_name, geteuid() == 0 ? 0644 : 0444);
    const std::string no_removal = ". file wouldn't be removed";
    const size_t room = 510 - std::strlen("have no write access to ") - no_removal.size();
    opt.cwd = d.dir;
    peer p;
    run_result res = run_request(&p, {"-k", "-sh", "1:2/3", "ro.txt", "secret.txt", long_name},
                                 0, opt);
    EXPECT_EQ(res.err, "have no write access to " + ro + no_removal + ".\n" +
                           "can't access to " + secret + ": " + std::strerror(EACCES) +
                           ". skipped.\n" + "have no write access to " +
                           long_ro.substr(0, room - 3) + "..." + no_removal + ".\n");
    EXPECT_EQ(res.status, 0);
    ASSERT_EQ(p.received.size(), 2u);
    EXPECT_EQ(p.received[1], attach_body('H', {ro, long_ro}));
}

// With --json each file word of an attach has its object, before the
// request: taken with its full path, or left out with the line's reason.
TEST(requests_e2e_test, attach_in_json_names_each_file_word)
{
    attach_dir d;
    run_options opt;
    std::string ro;
    // access() grants root everything: run tcmd as an unprivileged user.
    if (geteuid() == 0) {
        const passwd *pw = getpwnam("nobody");
        if (pw == nullptr || pw->pw_uid == 0)
            GTEST_SKIP() << "running as root and no unprivileged user to run as";
        opt.uid = pw->pw_uid;
        opt.gid = pw->pw_gid;
        opt.program = d.path("tcmd");
        opt.program_is_tcmd = true;
        std::filesystem::copy_file(tcmd_path, opt.program);
        chmod(opt.program.c_str(), 0755);
        ro = d.file("ro.txt", 0644);
    } else {
        ro = d.file("ro.txt", 0444);
    }
    const std::string own = d.file("own.txt", 0666);
    std::filesystem::create_directories(d.path("sub"));
    chmod(d.path("sub").c_str(), 0755);
    const std::string long_word(1100, 'n');
    const std::string missing = d.path("missing.txt");
    opt.cwd = d.dir;
    const std::string no_entry = std::strerror(ENOENT);
    struct row {
        const char *name;
        args_list args;
        std::string err;
        std::string want;
        int status;
    } rows[] = {
        {"every kind of word",
         {"--json", "-k", "-sh", "1:2/3", "own.txt", "ro.txt", "sub", "missing.txt", long_word},
         "have no write access to " + ro + ". file wouldn't be removed.\n" + "file " +
             d.path("sub") + " is not regular file. skipped.\n" + "can't access to " + missing +
             ": " + no_entry + ". skipped.\n" + "path of " + long_word.substr(0, 100) +
             "... is too long. skipped.\n",
         R"({"type":"file","word":"own.txt","included":true,"path":")" + own +
             R"(","remove":true}
{"type":"file","word":"ro.txt","included":true,"path":")" + ro + R"(","remove":false,"note":"have no write access to )" + ro + R"(. file wouldn't be removed"}
{"type":"file","word":"sub","included":false,"reason":"file )" + d.path("sub") + R"( is not regular file. skipped","path":")" + d.path("sub") + R"("}
{"type":"file","word":"missing.txt","included":false,"reason":"can't access to )" + missing + ": " + no_entry + R"(. skipped","path":")" + missing + R"("}
{"type":"file","word":")" + long_word + R"(","included":false,"reason":"path of )" + long_word.substr(0, 100) + R"(... is too long. skipped"}
{"type":"reply","status":0}
{"type":"end","status":0,"outcome":"ok"}
)",
         0},
        {"no file to send", {"--json", "-s", "1:2/3", "missing.txt"},
         "can't access to " + missing + ": " + no_entry + ". skipped.\nno files to send.\n",
         R"({"type":"file","word":"missing.txt","included":false,"reason":"can't access to )" + missing + ": " + no_entry + R"(. skipped","path":")" + missing + R"("}
{"type":"end","status":1,"outcome":"no_files","message":"no files to send"}
)",
         1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        peer p;
        run_result res = run_request(&p, r.args, 0, opt);
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(res.status, r.status);
        EXPECT_EQ(json_lines_problem(res.out, r.want), "") << res.out;
    }
}

} // namespace
