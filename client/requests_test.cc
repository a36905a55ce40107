// SPDX-License-Identifier: BSD-2-Clause
#include "client/requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/reply.h"
#include "tests/support.h"

namespace {


// A message buffer on the heap, of exactly the real size so that the
// sanitizer catches a write past its end, and filled with a marker so
// that a byte left over from an earlier message shows.
struct buffer {
    std::vector<unsigned char> data = std::vector<unsigned char>(message_size, 0xaa);
    unsigned char *get() { return data.data(); }
    // Takes the length from the caller because a body holds zero bytes of its own, which would end
    // a C string at once. len must not exceed message_size; nothing here checks it.
    std::string body(size_t len) const
    {
        return std::string(reinterpret_cast<const char *>(data.data()), len);
    }
};

// The body built, or "(refused)" when the builder gave 0.
std::string shown(const buffer &b, size_t len) { return len == 0 ? "(refused)" : b.body(len); }

// Can't equal a real body, which begins with two zero bytes, so one want field can hold either
// outcome.
const std::string refused = "(refused)";

// The layout costs 8 bytes besides the address: three of header, the zero that ends the address,
// the flavor and three zeros. 2040 characters therefore fill the buffer exactly, and 2041 must be
// refused whole rather than cut.
TEST(requests_test, poll_and_kill_outbound)
{
    const std::string longest(2040, '1'); // L + 8 = 2048
    struct row {
        const char *name;
        char code;
        std::string node;
        char flavor;
        std::string want;
    } rows[] = {
        {"crash poll", 'A', "1:2/3", 'C', bytes("\0\0A1:2/3\0C\0\0\0")},
        {"kill without flavor", 'J', "1:2/3", '?', bytes("\0\0J1:2/3\0?\0\0\0")},
        {"point address", 'A', "2:5020/1.7", 'Z', bytes("\0\0A2:5020/1.7\0Z\0\0\0")},
        {"empty address", 'A', "", 'N', bytes("\0\0A\0N\0\0\0")},
        {"address filling the buffer", 'A', longest, 'H',
         bytes("\0\0A") + longest + bytes("\0H\0\0\0")},
        {"address one too long", 'A', longest + "1", 'H', refused},
        {"address far too long", 'J', std::string(3000, '1'), '?', refused},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // A new buffer for each row puts the 0xaa marker back, so bytes written for the row before
        // can't pass for this row's output.
        buffer b;
        size_t len = build_poll(b.get(), r.code, r.node.c_str(), r.flavor);
        EXPECT_EQ(shown(b, len), r.want);
        // A refused row has length 0, so the size formula holds for built bodies only. For "1:2/3"
        // it gives 5 + 8 = 13.
        if (r.want != refused) {
            EXPECT_EQ(len, r.node.size() + 8);
        }
    }
}

// The body takes 3 bytes of header, each word's length plus one, and two closing zeros. A node of
// 2042 characters gives 3 + 2043 + 2 = 2048; behind "1:2/3" a name of 2036 gives 3 + 6 + 2037 + 2
// = 2048. The 400 short words would need 2405 bytes, so the limit also has to hold for a sum of
// small pieces.
TEST(requests_test, file_request)
{
    using V = std::vector<std::string>;
    struct row {
        const char *name;
        V args;
        std::string want;
    } rows[] = {
        {"node and one file", {"1:2/3", "FILES"}, bytes("\0\0B1:2/3\0FILES\0\0\0")},
        {"node only", {"1:2/3"}, bytes("\0\0B1:2/3\0\0\0")},
        {"names as typed", {"1:2/3", "*.zip", "-x", ""},
         bytes("\0\0B1:2/3\0*.zip\0-x\0\0\0\0")},
        {"node filling the buffer", {std::string(2042, '1')},
         bytes("\0\0B") + std::string(2042, '1') + bytes("\0\0\0")},
        {"node one too long", {std::string(2043, '1')}, refused},
        {"file name filling the buffer", {"1:2/3", std::string(2036, 'f')},
         bytes("\0\0B1:2/3\0") + std::string(2036, 'f') + bytes("\0\0\0")},
        {"file name one too long", {"1:2/3", std::string(2037, 'f')}, refused},
        {"file list filling the buffer", V(400, "1:2/3"), refused},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // Holds pointers into the row's own strings. r has to stay a reference to the table, which
        // outlives the call.
        std::vector<const char *> args;
        for (const std::string &a : r.args)
            args.push_back(a.c_str());
        buffer b;
        // The vector has no null pointer behind its last word, so the count alone ends the list.
        size_t len = build_file_request(b.get(), args.data(), static_cast<int>(args.size()));
        EXPECT_EQ(shown(b, len), r.want);
    }
}

// Two texts behind the header cost 3 + node + 1 + states + 1 bytes. With 2043 characters of node
// and no states that is 2048; one more character in either text makes 2049 and a refusal. The
// states letters go out unchanged, unknown ones included.
TEST(requests_test, node_states)
{
    struct row {
        const char *name;
        std::string node;
        std::string states;
        std::string want;
    } rows[] = {
        {"set two states", "1:2/3", "UW", bytes("\0\0E1:2/3\0UW\0")},
        {"letters not checked", "1:2/3", "uwiQ!", bytes("\0\0E1:2/3\0uwiQ!\0")},
        {"empty states", "1:2/3", "", bytes("\0\0E1:2/3\0\0")},
        {"filling the buffer", std::string(2043, '1'), "",
         bytes("\0\0E") + std::string(2043, '1') + bytes("\0\0")},
        {"states one too long", std::string(2043, '1'), "U", refused},
        {"address leaving no room", std::string(2044, '1'), "", refused},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        buffer b;
        size_t len = build_states(b.get(), r.node.c_str(), r.states.c_str());
        EXPECT_EQ(shown(b, len), r.want);
    }
}

// The longest body is 3 + 16 + 1 = 20 bytes, so length can't cause a refusal and no row expects
// one. The name of exactly 16 characters and the one of 20 give the same body, which pins the cut
// to the seventeenth character and keeps the closing zero.
TEST(requests_test, hangup_cuts_tty_name_to_sixteen)
{
    struct row {
        std::string tty;
        std::string want;
    } rows[] = {
        {"ttyd0", bytes("\0\0Nttyd0\0")},
        {"", bytes("\0\0N\0")},
        {"0123456789abcdef", bytes("\0\0N0123456789abcdef\0")},
        {"0123456789abcdefghij", bytes("\0\0N0123456789abcdef\0")},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.tty);
        buffer b;
        size_t len = build_hangup(b.get(), r.tty.c_str());
        EXPECT_EQ(shown(b, len), r.want);
    }
}

TEST(requests_test, plain_requests_are_the_header)
{
    for (char code : {'F', 'G', 'I'}) {
        SCOPED_TRACE(code);
        buffer b;
        size_t len = build_plain(b.get(), code);
        // Three bytes in all, for example 0, 0, 'F'. An id byte left unwritten would show as 0xaa.
        EXPECT_EQ(shown(b, len), bytes("\0\0") + code);
    }
}

// Only a closing zero follows the address here, so four more characters fit than in a poll: 2044
// against 2040.
TEST(requests_test, node_info)
{
    const std::string longest(2044, '1'); // 3 + L + 1 = 2048
    struct row {
        const char *name;
        std::string node;
        std::string want;
    } rows[] = {
        {"address", "2:5020/1.7", bytes("\0\0H2:5020/1.7\0")},
        {"empty address", "", bytes("\0\0H\0")},
        {"address filling the buffer", longest, bytes("\0\0H") + longest + bytes("\0")},
        {"address one too long", longest + "1", refused},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        buffer b;
        // The builder runs while the arguments are evaluated, and shown takes b by reference, so
        // it reads the finished body.
        EXPECT_EQ(shown(b, build_node_info(b.get(), r.node.c_str())), r.want);
    }
}

// The code is at offset 2, the method byte at 3, the digest at 4 to 19 and the identification from
// 20 on. The second digest mixes in 0x00, 0x80 and 0xff, so a copy that stopped at a zero byte
// would be noticed.
TEST(requests_test, login_body_byte_for_byte)
{
    struct row {
        const char *name;
        std::vector<unsigned char> digest;
        std::string want;
    } rows[] = {
        {"no password: all-zero digest", std::vector<unsigned char>(16, 0),
         bytes("\0\0Tc") + std::string(16, '\0') + "tcmd-" TCMD_VERSION},
        {"digest copied as it stands",
         {0x00, 0x01, 0x7f, 0x80, 0xff, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x90, 0xa0,
          0xb0, 0xc0},
         bytes("\0\0Tc\x00\x01\x7f\x80\xff\x10\x20\x30\x40\x50\x60\x70\x90\xa0\xb0\xc0") +
             "tcmd-" TCMD_VERSION},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        buffer b;
        // The builder gets no digest length, so each row has to supply exactly 16 bytes.
        size_t len = build_login(b.get(), r.digest.data());
        EXPECT_EQ(shown(b, len), r.want);
        // The identification ends the body: no zero byte is sent behind it.
        EXPECT_EQ(len, login_ident_at + std::string("tcmd-" TCMD_VERSION).size());
    }
}

TEST(requests_test, attach_layout)
{
    struct entry {
        std::string path;
        bool kill;
    };
    struct row {
        const char *name;
        std::string node;
        char flavor;
        std::vector<entry> files;
        std::string want;
    } rows[] = {
        {"one file", "1:2/3", 'C', {{"/x/f", false}}, bytes("\0\0D1:2/3\0C\0/x/f\0\0\0")},
        {"kill mark", "1:2/3", '?', {{"/x/f", true}, {"/y", false}},
         bytes("\0\0D1:2/3\0?\0^/x/f\0/y\0\0\0")},
        {"entry filling the buffer", "1:2/3", 'N', {{std::string(2034, 'p'), false}},
         bytes("\0\0D1:2/3\0N\0") + std::string(2034, 'p') + bytes("\0\0\0")},
        {"kill mark leaves no room to close", "1:2/3", 'N', {{std::string(2034, 'p'), true}},
         refused},
        {"entry one too long", "1:2/3", 'N', {{std::string(2035, 'p'), false}}, refused},
        // 11 bytes of header, 1001 and 1036 of entries: the list ends at the
        // buffer's end, with no room for the closing bytes or a kill mark.
        {"entries ending at the buffer's end", "1:2/3", 'N',
         {{std::string(1000, 'p'), false}, {std::string(1035, 'q'), false}}, refused},
        {"a kill mark behind entries ending at the buffer's end", "1:2/3", 'N',
         {{std::string(1000, 'p'), false}, {std::string(1035, 'q'), false}, {"/x", true}},
         refused},
        // 11, 1001 and 1035: one byte is left, and the list's closing
        // pair needs two; a kill mark fits there, its path does not.
        {"entries ending one byte before the buffer's end", "1:2/3", 'N',
         {{std::string(1000, 'p'), false}, {std::string(1034, 'q'), false}}, refused},
        {"a kill mark in the buffer's last byte", "1:2/3", 'N',
         {{std::string(1000, 'p'), false}, {std::string(1034, 'q'), false}, {"", true}},
         refused},
        {"list filling the buffer", "1:2/3", 'N',
         std::vector<entry>(3, entry{std::string(1000, 'p'), false}), refused},
        {"address too long", std::string(2043, '1'), 'N', {{"/x", false}}, refused},
        {"address leaving no room for files", std::string(2042, '1'), 'N', {{"/x", false}},
         refused},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        buffer b;
        size_t pos = begin_attach(b.get(), r.node.c_str(), r.flavor);
        for (const entry &e : r.files)
            pos = add_attach_entry(b.get(), pos, e.path.c_str(), e.kill);
        size_t len = end_attach(b.get(), pos);
        EXPECT_EQ(shown(b, len), r.want);
    }
}

TEST(requests_test, attach_header_fits_exactly)
{
    // The header alone can fill the buffer; then no entry fits.
    buffer b;
    const std::string node(2042, '1');
    // 3 + 2043 + 2 = 2048: a full header is a success, and the position returned is one past the
    // last byte.
    EXPECT_EQ(begin_attach(b.get(), node.c_str(), 'C'), message_size);
    EXPECT_EQ(b.body(message_size), bytes("\0\0D") + node + bytes("\0C\0"));
    // Even an empty path needs its zero byte, and at this position there is no room for one.
    EXPECT_EQ(add_attach_entry(b.get(), message_size, "", false), 0u);
    // Closing needs two bytes, so it is refused here as well.
    EXPECT_EQ(end_attach(b.get(), message_size), 0u);
}

} // namespace
