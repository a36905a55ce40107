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

const char *const queue_names[] = {"address", "mail", "files", "tries", "flags"};
constexpr size_t queue_texts = sizeof queue_names / sizeof queue_names[0];

const char *const info_names[] = {"address", "station", "place", "sysop",
                                  "phone", "flags", "speed"};
constexpr size_t info_texts = sizeof info_names / sizeof info_names[0];
constexpr size_t info_flags = 5;

} // namespace

size_t format_queue_entry_json(char *out, const unsigned char *payload, size_t len)
{
    if (len > display_payload_max)
        return 0;
    text_span t[queue_texts];
    size_t n = split_texts(payload, len, t, queue_texts);
    for (size_t i = n; i < queue_texts; i++)
        t[i] = text_span{"", 0};
    char *p = json_open(out, "queue_entry");
    for (size_t i = 0; i < queue_texts; i++)
        p = put_text(p, queue_names[i], t[i]);
    long flags = queue_flags_value(t[4]);
    p = json_name(p, "flag_bits");
    p = json_int(p, flags & 2047);
    char column[12];
    queue_flags_column(flags, column);
    p = put_text(p, "flag_letters", text_span{column, 11});
    return static_cast<size_t>(json_close(p) - out);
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
