// SPDX-License-Identifier: BSD-2-Clause
#include "client/report.h"

#include <cstdio>
#include <cstring>

#include "client/exit_status.h"
#include "util/log.h"
#include "util/text.h"

namespace {

// The line for a reply that failed, behind prefix (a node's, or empty).
void log_failure(const reply_outcome &o, const char *asked, const char *prefix)
{
    switch (o.kind) {
    case reply_kind::ok:
        break;
    case reply_kind::refused:
        if (o.text != nullptr && o.text[0] != '\0')
            write_log("%s%s", prefix, o.text);
        else
            write_log("%s%s refused with status %u, no reason given", prefix, asked,
                      static_cast<unsigned>(o.status) & 0xffu);
        break;
    case reply_kind::broken:
        if (o.error != 0)
            write_log("%sconnection to server broken: %s", prefix, std::strerror(o.error));
        else
            write_log("%sconnection to server broken", prefix);
        break;
    case reply_kind::too_short:
        write_log("%sreply too short", prefix);
        break;
    case reply_kind::not_ours:
        write_log("%sreply not for this client", prefix);
        break;
    case reply_kind::timeout:
        write_log("%sgot timeout", prefix);
        break;
    }
}

} // namespace

int report_reply(const reply_outcome &o, answering what)
{
    log_failure(o, what == answering::login ? "login" : "request", "");
    return o.status;
}

int report_node_failure(const reply_outcome &o, const char *node, bool named)
{
    char prefix[about_prefix_size];
    about_prefix(prefix, named ? node : nullptr);
    log_failure(o, "request", prefix);
    return o.status;
}

int report_too_long(const char *node, bool named)
{
    char prefix[about_prefix_size];
    about_prefix(prefix, named ? node : nullptr);
    write_log("%srequest too long for the message buffer", prefix);
    return status_failed;
}

void report_not_tried(char *const *nodes, int count)
{
    if (count <= 0)
        return;
    char line[log_text_max + 1];
    not_tried_text(line, nodes, count);
    write_log("%s", line);
}

void about_prefix(char *out, const char *about)
{
    out[0] = '\0';
    if (about == nullptr)
        return;
    size_t n = text_cut(out, about, std::strlen(about), about_shown);
    std::memcpy(out + n, ": ", sizeof ": ");
}

size_t not_tried_text(char *out, char *const *nodes, int count)
{
    int head = std::snprintf(out, log_text_max + 1, "%d node%s not tried:", count,
                             count == 1 ? "" : "s");
    size_t used = static_cast<size_t>(head);
    // Room for the nodes, each behind a blank, and for the mark.
    size_t total = used;
    for (int i = 0; i < count && total <= log_text_max; i++)
        total += 1 + std::strlen(nodes[i]);
    bool all = total <= log_text_max;
    const char mark[] = " ...";
    size_t room = all ? log_text_max : log_text_max - (sizeof mark - 1);
    int shown = 0;
    for (; shown < count; shown++) {
        size_t len = std::strlen(nodes[shown]);
        if (used + 1 + len > room)
            break;
        out[used++] = ' ';
        std::memcpy(out + used, nodes[shown], len);
        used += len;
    }
    if (shown == 0 && !all) {
        // Not one whole address fits: as much of the first as does.
        out[used++] = ' ';
        used += text_cut(out + used, nodes[0], std::strlen(nodes[0]), log_text_max - used - 3);
    } else if (shown < count) {
        std::memcpy(out + used, mark, sizeof mark - 1);
        used += sizeof mark - 1;
    }
    out[used] = '\0';
    return used;
}
