// SPDX-License-Identifier: BSD-2-Clause
#include "client/json_display.h"

#include <cstring>
#include <ctime>

#include "client/work_time.h"

namespace {

char *put_text(char *p, const char *name, const text_span &t)
{
    p = json_name(p, name);
    return p + json_text(p, t.text, t.len);
}

// The name before each text of a queue entry, with the text's opening
// quote, padded to one fixed size that is copied whole.
struct queue_name {
    char text[16];
    size_t len;
};

const queue_name queue_names[] = {
    {"\"", 1}, {",\"mail\":\"", 9}, {",\"files\":\"", 10}, {",\"tries\":\"", 10}, {",\"flags\":\"", 10},
};

const char *const info_names[] = {"address", "station", "place", "sysop",
                                  "phone", "flags", "speed"};
constexpr size_t info_texts = sizeof info_names / sizeof info_names[0];
constexpr size_t info_flags = 5;

} // namespace

size_t format_queue_entry_json(char *out, const unsigned char *payload, size_t len)
{
    if (len > display_payload_max)
        return 0;
    char *o = json_put(out, "{\"type\":\"queue_entry\",\"address\":");
    // The texts as split_texts finds them (none left: ""), each copied
    // while it is printable ASCII, as nearly every one is, in the one pass
    // that also finds its end; the zero byte behind each text, and behind
    // the payload, ends that pass. A text holding any other byte is written
    // again, quote and all, by json_text.
    const unsigned char *at = payload;
    const unsigned char *end = payload + len;
    text_span last{"", 0};
    for (const queue_name &name : queue_names) {
        std::memcpy(o, name.text, sizeof name.text);
        o += name.len;
        const unsigned char *start = at;
        const unsigned char *p = at;
        while (json_detail::classes.of[*p] == 0)
            *o++ = static_cast<char>(*p++);
        if (p < end && *p != 0) {
            char *quote = o - (p - start) - 1;
            while (p < end && *p != 0)
                p++;
            o = quote + json_text_escaped(quote, reinterpret_cast<const char *>(start),
                                          static_cast<size_t>(p - start));
        } else {
            *o++ = '"';
        }
        last = text_span{reinterpret_cast<const char *>(start), static_cast<size_t>(p - start)};
        at = p < end ? p + 1 : p;
    }
    // The last text is the flags.
    long bits = queue_flags_value(last);
    o = json_put(o, ",\"flag_bits\":");
    o = json_int(o, bits & 2047);
    // The column's letters and dots need no escape.
    o = json_put(o, ",\"flag_letters\":\"");
    queue_flags_column(bits, o);
    o += 11;
    o = json_put(o, "\"}\n");
    return static_cast<size_t>(o - out);
}

size_t format_node_info_json(char *out, const unsigned char *payload, size_t len)
{
    if (len > display_payload_max)
        return 0;
    text_span t[info_texts];
    size_t n = split_texts(payload, len, t, info_texts);
    char *p = json_open(out, "node_info");
    for (size_t i = 0; i < n; i++)
        p = put_text(p, info_names[i], t[i]);
    if (n > info_flags) {
        const char *wt = work_time_text_at(t[info_flags].text, t[info_flags].len,
                                           utc_offset(time(nullptr)));
        if (wt != nullptr)
            p = put_text(p, "work_time", text_span{wt, std::strlen(wt)});
    }
    return static_cast<size_t>(json_close(p) - out);
}
