// SPDX-License-Identifier: BSD-2-Clause
// The pure parsers, all on each input: the reply checker, the payload
// splitter and the two formatters built on it, the work-time flag reader,
// the challenge parser and hex decoding. Each gets its own heap copy of
// exactly the size it may read, so that a read past it is caught.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "channel/reply.h"
#include "client/display.h"
#include "client/json_display.h"
#include "client/work_time.h"
#include "digest/cram.h"
#include "fuzz/target.h"

namespace {

// A text copy with its terminator, and nothing after it.
std::vector<char> text_of(const uint8_t *data, size_t size)
{
    std::vector<char> t(data, data + size);
    t.push_back('\0');
    return t;
}

// Judges the n bytes at data as a reply, in a buffer of exactly n + 1
// bytes (the room for the zero byte), and checks what every judgement
// must keep: the body stays as it was and gets its zero byte; a refusal
// says why and reads as a local failure; an accepted reply was long enough
// and had the id 0 or the client's own, and its text, when the status
// byte asks for one, is the body after the status, up to its first zero.
reply_check judge(const uint8_t *data, size_t n, unsigned own)
{
    std::vector<unsigned char> buf(data, data + n);
    buf.push_back(0xee);
    reply_check c = check_reply(buf.data(), static_cast<int>(n), own);
    check(std::memcmp(buf.data(), data, n) == 0);
    check(buf[n] == (n > 0 ? 0 : 0xee));
    if (!c.accepted) {
        check(c.why != nullptr && c.result == 1 && c.text == nullptr);
        return c;
    }
    check(c.why == nullptr && n >= 3);
    unsigned id = data[0] | static_cast<unsigned>(data[1]) << 8;
    check(id == 0 || id == (own & 0xffffu));
    check(c.result >= -128 && c.result <= 127 && (c.result == 0) == (data[2] == 0));
    check((c.text != nullptr) == (data[2] != 0));
    if (c.text != nullptr)
        check(c.text == reinterpret_cast<const char *>(buf.data() + 3) &&
              std::strlen(c.text) <= n - 3);
    return c;
}

void fuzz_reply(const uint8_t *data, size_t size)
{
    // The client's own id is taken from the input's last two bytes, so that
    // both "ours" and "another client's" are reached.
    unsigned own = size >= 2 ? data[size - 2] | static_cast<unsigned>(data[size - 1]) << 8 : 0;
    size_t n = size < reply_capacity ? size : reply_capacity;
    judge(data, n, own);

    // The input as the payload of good replies: with the id 0 and with the
    // client's own, each is accepted with its status, whatever follows it.
    unsigned char status = size > 0 ? data[0] : 0;
    size_t payload = size > 0 ? (size - 1 < reply_capacity - 3 ? size - 1 : reply_capacity - 3) : 0;
    std::vector<uint8_t> good(3 + payload);
    if (payload > 0)
        std::memcpy(good.data() + 3, data + 1, payload);
    good[2] = status;
    for (unsigned id : {0u, own & 0xffffu}) {
        good[0] = static_cast<uint8_t>(id & 0xff);
        good[1] = static_cast<uint8_t>(id >> 8);
        reply_check c = judge(good.data(), good.size(), own);
        check(c.accepted && c.result == static_cast<signed char>(status));
    }
    // Another client's id, or a body too short for a status: refused.
    unsigned other = (own & 0xffffu) == 0xffff ? 1 : (own & 0xffffu) + 1;
    good[0] = static_cast<uint8_t>(other & 0xff);
    good[1] = static_cast<uint8_t>(other >> 8);
    check(!judge(good.data(), good.size(), own).accepted);
    check(!judge(good.data(), payload > 0 ? 2 : 0, own).accepted);
}

void fuzz_payload(const uint8_t *data, size_t size)
{
    // The zero byte that follows every reply in the message buffer, and
    // nothing after it.
    std::vector<unsigned char> payload(data, data + size);
    payload.push_back(0);
    text_span texts[9];
    size_t max = size > 0 ? data[0] % 10 : 0;
    size_t n = split_texts(payload.data(), size, texts, max);
    check(n <= max);
    const char *base = reinterpret_cast<const char *>(payload.data());
    for (size_t i = 0; i < n; i++) {
        check(texts[i].text >= base && texts[i].text + texts[i].len <= base + size);
        check(std::memchr(texts[i].text, 0, texts[i].len) == nullptr);
    }
    std::vector<char> out(display_max);
    check(format_node_info(out.data(), payload.data(), size, size % 2 == 0) <= display_max);
    check(format_queue_row(out.data(), payload.data(), size, size % 2 == 1) <= display_max);
    // The JSON lines: within their room, one line each.
    std::vector<char> json(json_display_max);
    for (auto f : {format_node_info_json, format_queue_entry_json}) {
        size_t written = f(json.data(), payload.data(), size);
        check(written <= json_display_max);
        check(written == 0 ? size > display_payload_max
                          : std::memchr(json.data(), '\n', written) == &json[written - 1]);
    }
    // The listing's line, written in one pass over the payload, against the
    // same line put together from split_texts and json_text, text by text.
    if (size <= display_payload_max) {
        text_span t[5];
        size_t found = split_texts(payload.data(), size, t, 5);
        for (size_t i = found; i < 5; i++)
            t[i] = text_span{"", 0};
        static const char *const names[] = {"address", "mail", "files", "tries", "flags"};
        std::vector<char> model(json_display_max);
        char *p = json_open(model.data(), "queue_entry");
        for (size_t i = 0; i < 5; i++) {
            p = json_name(p, names[i]);
            p += json_text(p, t[i].text, t[i].len);
        }
        long flags = queue_flags_value(t[4]);
        p = json_name(p, "flag_bits");
        p = json_int(p, flags & 2047);
        char letters[12];
        queue_flags_column(flags, letters);
        p = json_name(p, "flag_letters");
        p += json_text(p, letters, 11);
        p = json_close(p);
        size_t written = format_queue_entry_json(json.data(), payload.data(), size);
        check(written == static_cast<size_t>(p - model.data()));
        check(std::memcmp(json.data(), model.data(), written) == 0);
    }
    char column[12];
    unsigned long bits = 0;
    for (size_t i = 0; i < size && i < sizeof bits; i++)
        bits = bits << 8 | data[i];
    queue_flags_column(static_cast<long>(bits), column);
    check(std::strlen(column) == 11);
}

void fuzz_work_time(const uint8_t *data, size_t size)
{
    std::vector<char> flags(data, data + size);
    // Offsets a real zone can have, and a little beyond: +-26 hours.
    long offset = size > 0 ? (static_cast<long>(data[0]) - 128) * 731 : 0;
    const char *wt = work_time_text_at(size > 0 ? flags.data() : nullptr, size, offset);
    if (wt != nullptr)
        check(std::strlen(wt) == 11);
    std::vector<char> text = text_of(data, size);
    wt = work_time_text(text.data());
    if (wt != nullptr)
        check(std::strlen(wt) == 11);
}

void fuzz_cram(const uint8_t *data, size_t size)
{
    std::vector<char> text = text_of(data, size);
    size_t before = std::strlen(text.data());
    unsigned char *record = cram_md5_challenge(text.data());
    if (record == nullptr) {
        check(std::strlen(text.data()) == before);
        return;
    }
    check(record[0] <= 64);
    char *response = cram_md5_response("secret", record);
    check(response != nullptr && std::strlen(response) == 32);
    std::free(response);
    std::free(record);
}

void fuzz_hex(const uint8_t *data, size_t size)
{
    std::vector<char> text = text_of(data, size);
    size_t len = std::strlen(text.data());
    std::vector<unsigned char> out(len / 2);
    int32_t n = hex_decode(out.data(), text.data());
    check(n >= 0 && static_cast<size_t>(n) <= len / 2);

    // Whatever is encoded decodes back to itself.
    std::vector<char> hex(2 * size + 1);
    hex_encode(hex.data(), data, size);
    check(std::strlen(hex.data()) == 2 * size);
    std::vector<unsigned char> back(size);
    check(hex_decode(back.data(), hex.data()) == static_cast<int32_t>(size < 1 ? 0 : size));
    check(size == 0 || std::memcmp(back.data(), data, size) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_reply(data, size);
    fuzz_payload(data, size);
    fuzz_work_time(data, size);
    fuzz_cram(data, size);
    fuzz_hex(data, size);
    return 0;
}
