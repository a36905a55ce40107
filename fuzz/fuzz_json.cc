// SPDX-License-Identifier: BSD-2-Clause
// The JSON text writer against a strict reader written apart from it
// (strict_json.h) and a model of the writer's form that judges code points
// where the writer judges bytes. The first byte picks the room of each
// piece; the rest is the text.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/strict_json.h"
#include "fuzz/target.h"
#include "util/json.h"

namespace {

// What a line must never hold raw: the controls, the line breaks beyond
// C0 and what could reorder a terminal's line.
bool escaped_code_point(uint32_t cp)
{
    return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || cp == 0x2028 || cp == 0x2029 ||
           cp == 0x61c || cp == 0x200e || cp == 0x200f || (cp >= 0x202a && cp <= 0x202e) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

std::string model(const std::string &in)
{
    std::string out;
    if (!strict_json::valid_utf8(in)) {
        out = "[";
        for (size_t i = 0; i < in.size(); i++) {
            if (i > 0)
                out += ",";
            out += std::to_string(static_cast<unsigned char>(in[i]));
        }
        return out + "]";
    }
    out = "\"";
    for (size_t i = 0; i < in.size();) {
        uint32_t cp = 0;
        size_t n = 1;
        check(strict_json::utf8_at(in, i, &cp, &n));
        const char *name = cp == '"' ? "\\\"" : cp == '\\' ? "\\\\" : cp == 8 ? "\\b" :
                           cp == 9 ? "\\t" : cp == 10 ? "\\n" : cp == 12 ? "\\f" :
                           cp == 13 ? "\\r" : nullptr;
        if (name != nullptr) {
            out += name;
        } else if (escaped_code_point(cp)) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
            out += buf;
        } else {
            out.append(in, i, n);
        }
        i += n;
    }
    return out + "\"";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t room = json_piece_min + data[0];
    const std::string in(reinterpret_cast<const char *>(data + 1), size - 1);

    // At once, into exactly the worst case's room.
    std::vector<char> buf(json_text_room(in.size()));
    const std::string got(buf.data(), json_text(buf.data(), in.data(), in.size()));

    std::string bytes;
    check(strict_json::decode_text(got, &bytes));
    check(bytes == in);
    check(got == model(in));
    check(json_is_string(in.data(), in.size()) == (got[0] == '"'));
    for (char c : got)
        check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);

    // A piece at a time, never past the room, always going forward.
    json_text_state st = json_text_begin(in.data(), in.size());
    std::vector<char> piece(room);
    std::string joined;
    while (!st.done) {
        size_t n = json_text_next(st, piece.data(), room);
        check(n > 0 && n <= room);
        joined.append(piece.data(), n);
    }
    check(joined == got);

    // An integer from the first bytes of the text reads back the same.
    if (in.size() >= 8) {
        int64_t value;
        std::memcpy(&value, in.data(), sizeof value);
        char num[json_int_max];
        int64_t back;
        check(strict_json::decode_integer(std::string(num, json_int(num, value)), &back));
        check(back == value);
        uint64_t u = static_cast<uint64_t>(value);
        int64_t ub;
        std::string us(num, json_uint(num, u));
        if (u <= static_cast<uint64_t>(INT64_MAX)) {
            check(strict_json::decode_integer(us, &ub) && static_cast<uint64_t>(ub) == u);
        } else {
            check(us == std::to_string(u));
        }
    }
    return 0;
}
