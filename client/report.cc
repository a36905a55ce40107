// SPDX-License-Identifier: BSD-2-Clause
#include "client/report.h"

#include <cstdio>
#include <cstring>

#include "client/display.h"
#include "client/exit_status.h"
#include "client/json_display.h"
#include "client/output.h"
#include "client/requests.h"
#include "client/settings.h"
#include "util/json.h"
#include "util/log.h"
#include "util/text.h"

bool json_lines = false;

namespace {

const char *const outcome_names[] = {"ok",      "refused", "connect",  "greeting", "login",
                                     "timeout", "broken",  "too_long", "no_files", "no_request"};

// What the end object says besides the status: the outcome noted last
// with the line that told it, and for a listing how far it came.
struct end_note {
    run_outcome outcome;
    char message[log_text_max + 1];
    bool listing;
    bool complete;
    unsigned long long entries;
};
end_note end = {run_outcome::ok, "", false, false, 0};

// A JSON line goes into the output block a piece at a time: no piece needs
// more room than output_room_max, however long a text, and nothing of the
// heap is used.
constexpr size_t name_room = 40; // a member's name and its punctuation

void put_open(const char *type)
{
    char *p = output_room(name_room);
    output_commit(static_cast<size_t>(json_open(p, type) - p));
}

void put_text(const char *name, const char *text, size_t len)
{
    char *p = output_room(name_room);
    output_commit(static_cast<size_t>(json_name(p, name) - p));
    if (json_text_room(len) <= output_room_max) {
        p = output_room(json_text_room(len));
        output_commit(json_text(p, text, len));
        return;
    }
    json_text_state st = json_text_begin(text, len);
    while (!st.done) {
        p = output_room(output_room_max);
        output_commit(json_text_next(st, p, output_room_max));
    }
}

void put_text(const char *name, const char *text)
{
    put_text(name, text, std::strlen(text));
}

void put_int(const char *name, long long value)
{
    char *p = output_room(name_room + json_int_max);
    output_commit(static_cast<size_t>(json_int(json_name(p, name), value) - p));
}

void put_bool(const char *name, bool value)
{
    char *p = output_room(name_room + 5);
    output_commit(static_cast<size_t>(json_bool(json_name(p, name), value) - p));
}

void put_close()
{
    char *p = output_room(2);
    output_commit(static_cast<size_t>(json_close(p) - p));
}

// A status as the exit status shows it, 0 to 255.
int shown_status(int status)
{
    return status & 0xff;
}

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
                      static_cast<unsigned>(shown_status(o.status)));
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

// What the end object calls a failed reply.
run_outcome outcome_of(const reply_outcome &o, answering what)
{
    switch (o.kind) {
    case reply_kind::ok:
        return run_outcome::ok;
    case reply_kind::refused:
        return what == answering::login ? run_outcome::login : run_outcome::refused;
    case reply_kind::timeout:
        return run_outcome::timeout;
    case reply_kind::broken:
    case reply_kind::too_short:
    case reply_kind::not_ours:
        break;
    }
    return what == answering::greeting ? run_outcome::greeting : run_outcome::broken;
}

// The node object's name for a reply's outcome.
const char *node_outcome_name(reply_kind k)
{
    switch (k) {
    case reply_kind::ok: return "ok";
    case reply_kind::refused: return "refused";
    case reply_kind::broken: return "broken";
    case reply_kind::too_short: return "too_short";
    case reply_kind::not_ours: return "not_ours";
    case reply_kind::timeout: return "timeout";
    }
    return "broken";
}

// The daemon's text of a refusal, when it gave one.
bool has_text(const reply_outcome &o)
{
    return o.kind == reply_kind::refused && o.text != nullptr && o.text[0] != '\0';
}

void put_node(const char *node, const char *outcome, int status, const reply_outcome *o)
{
    put_open("node");
    put_text("node", node);
    put_text("outcome", outcome);
    put_int("status", shown_status(status));
    if (o != nullptr && has_text(*o))
        put_text("text", o->text);
    put_close();
}

} // namespace

void report_begin(const settings &s)
{
    json_lines = s.json;
    end = end_note{run_outcome::ok, "", s.request == code_queue, false, 0};
}

void report_warning(const char *text)
{
    write_log("%s", text);
    if (!json_lines)
        return;
    // The object's type says what the line's first word does.
    const char *message = last_log_text();
    const char lead[] = "warning: ";
    if (std::strncmp(message, lead, sizeof lead - 1) == 0)
        message += sizeof lead - 1;
    put_open("warning");
    put_text("message", message);
    put_close();
}

void report_failure(run_outcome k, int status)
{
    end.outcome = status != 0 ? k : run_outcome::ok;
    std::memcpy(end.message, last_log_text(), sizeof end.message);
}

int report_reply(const reply_outcome &o, answering what)
{
    log_failure(o, what == answering::login ? "login" : "request", "");
    if (o.kind != reply_kind::ok)
        report_failure(outcome_of(o, what), o.status);
    if (json_lines && what == answering::request &&
        (o.kind == reply_kind::ok || o.kind == reply_kind::refused)) {
        put_open("reply");
        put_int("status", shown_status(o.status));
        if (has_text(o))
            put_text("text", o.text);
        put_close();
    }
    return o.status;
}

int report_node_outcome(const reply_outcome &o, const char *node, bool named)
{
    if (o.kind != reply_kind::ok) {
        char prefix[about_prefix_size];
        about_prefix(prefix, named ? node : nullptr);
        log_failure(o, "request", prefix);
        report_failure(outcome_of(o, answering::request), o.status);
    }
    if (json_lines)
        put_node(node, node_outcome_name(o.kind), o.status, &o);
    return o.status;
}

int report_too_long(const char *node, bool named)
{
    char prefix[about_prefix_size];
    about_prefix(prefix, named ? node : nullptr);
    write_log("%srequest too long for the message buffer", prefix);
    report_failure(run_outcome::too_long, status_failed);
    if (json_lines && node != nullptr)
        put_node(node, "too_long", status_failed, nullptr);
    return status_failed;
}

void report_not_tried(char *const *nodes, int count)
{
    if (count <= 0)
        return;
    char line[log_text_max + 1];
    not_tried_text(line, nodes, count);
    write_log("%s", line);
    for (int i = 0; json_lines && i < count; i++) {
        put_open("not_tried");
        put_text("node", nodes[i]);
        put_close();
    }
}

void report_file_taken(const char *word, const char *path, bool remove, bool noted)
{
    if (!json_lines)
        return;
    put_open("file");
    put_text("word", word);
    put_bool("included", true);
    put_text("path", path);
    put_bool("remove", remove);
    if (noted)
        put_text("note", last_log_text());
    put_close();
}

void report_file_skipped(const char *word, const char *path)
{
    if (!json_lines)
        return;
    put_open("file");
    put_text("word", word);
    put_bool("included", false);
    put_text("reason", last_log_text());
    if (path != nullptr)
        put_text("path", path);
    put_close();
}

int report_no_files()
{
    write_log("no files to send");
    report_failure(run_outcome::no_files, status_failed);
    return status_failed;
}

bool report_queue_header()
{
    if (json_lines)
        return true;
    std::memcpy(output_room(queue_header_len), queue_header, queue_header_len);
    return output_commit(queue_header_len);
}

bool report_queue_entry_json(const unsigned char *payload, size_t len)
{
    end.entries++;
    char *out = output_room(json_display_max);
    return output_commit(format_queue_entry_json(out, payload, len));
}

void report_queue_end()
{
    end.complete = true;
}

void report_node_info(const unsigned char *payload, size_t len)
{
    if (json_lines) {
        char *out = output_room(json_display_max);
        output_commit(format_node_info_json(out, payload, len));
        return;
    }
    char *out = output_room(display_max);
    output_commit(format_node_info(out, payload, len, output_is_terminal()));
}

void report_end(int status)
{
    if (!json_lines)
        return;
    run_outcome k = status != 0 ? end.outcome : run_outcome::ok;
    put_open("end");
    put_int("status", shown_status(status));
    put_text("outcome", outcome_names[static_cast<int>(k)]);
    if (k != run_outcome::ok)
        put_text("message", end.message);
    if (end.listing) {
        put_int("entries", static_cast<long long>(end.entries));
        put_bool("complete", end.complete);
    }
    put_close();
}

static_assert(display_max <= output_room_max, "a formatted reply fits in the output block");
static_assert(json_display_max <= output_room_max, "a reply's JSON line fits in the output block");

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
