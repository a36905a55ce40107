// SPDX-License-Identifier: BSD-2-Clause
// The command line: the input, cut at its zero bytes, is argv (after
// argv[0]); it goes through the option parser and then through every
// request builder with what the parser found, into a buffer of exactly
// the message size, so that any write past it is caught.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "channel/reply.h"
#include "client/join_path.h"
#include "client/options.h"
#include "client/requests.h"
#include "fuzz/argv_copy.h"
#include "fuzz/target.h"

namespace {

constexpr size_t max_words = 64;

// A body returned by a builder: 0 (refused) or a length within the buffer
// that starts with the id 0 and the request code.
void check_body(const unsigned char *buf, size_t len, char code)
{
    check(len <= message_size);
    if (len != 0)
        check(len >= 3 && buf[0] == 0 && buf[1] == 0 && buf[2] == static_cast<unsigned char>(code));
}

void build_all(const settings &s)
{
    std::vector<unsigned char> heap(message_size);
    unsigned char *buf = heap.data();
    for (char code : {'F', 'G', 'I', 'K'})
        check_body(buf, build_plain(buf, code), code);
    for (int i = 0; i < s.nargs; i++) {
        check_body(buf, build_poll(buf, 'A', s.args[i], s.flavor), 'A');
        check_body(buf, build_poll(buf, 'J', s.args[i], s.flavor), 'J');
    }
    check_body(buf, build_file_request(buf, s.args, s.nargs), 'B');
    if (s.tty != nullptr) {
        size_t len = build_hangup(buf, s.tty);
        check(len != 0 && len <= 3 + tty_max + 1);
        check_body(buf, len, 'N');
    }
    static const unsigned char digest[login_digest_size] = {1, 2, 3};
    check_body(buf, build_login(buf, digest), 'T');
    if (s.nargs == 0)
        return;
    check_body(buf, build_states(buf, s.args[0], s.states != nullptr ? s.states : ""), 'E');
    check_body(buf, build_node_info(buf, s.args[0]), 'H');
    size_t pos = begin_attach(buf, s.args[0], s.flavor);
    for (int i = 1; i < s.nargs; i++) {
        char path[path_size];
        if (!join_path(path, "/var/spool/ftn/outbound", s.args[i])) {
            check(path[0] == '\0');
            continue;
        }
        check(std::strlen(path) < path_size);
        pos = add_attach_entry(buf, pos, path, s.kill_after);
        check(pos <= message_size);
    }
    check_body(buf, end_attach(buf, pos), 'D');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Words live in separately allocated copies, as argv strings do, so
    // that reading past one is caught.
    std::vector<std::string> args;
    size_t start = 0;
    for (size_t i = 0; i <= size && args.size() + 1 < max_words; i++) {
        if (i == size || data[i] == 0) {
            args.emplace_back(reinterpret_cast<const char *>(data + start), i - start);
            start = i + 1;
        }
    }
    argv_copy a(args);

    settings s;
    char diag[128];
    parse_action action = parse_options(a.argc(), a.argv(), &s, diag, sizeof diag);
    check(std::memchr(diag, '\0', sizeof diag) != nullptr);
    if (action == parse_action::run) {
        check(s.nargs >= 0 && s.nargs < a.argc());
        build_all(s);
    }
    free_settings(&s);
    return 0;
}
