// SPDX-License-Identifier: BSD-2-Clause
#include "client/option_warnings.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "client/option_table.h"
#include "client/refusals.h"
#include "client/settings.h"
#include "util/text.h"

namespace {

// A letter as a warning shows it: itself when printable, else in hex.
void show_char(char c, char out[8])
{
    unsigned char u = static_cast<unsigned char>(c);
    if (u > 0x20 && u < 0x7f)
        std::snprintf(out, 8, "%c", c);
    else
        std::snprintf(out, 8, "\\x%02x", u);
}

} // namespace

void add_warning(settings *s, const char *format, ...)
{
    if (s->nwarnings == max_warnings)
        return;
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(s->warnings[s->nwarnings++], warning_size, format, ap);
    va_end(ap);
}

void warn_after_parse(settings *s, const scan_notes &notes)
{
    char shown[8];
    const option_row *r = s->row;
    if (r == nullptr && s->nargs > 0)
        add_warning(s, "node addresses given without a request option");
    if (r == nullptr)
        return;
    // The words a request leaves unused: one line for all of them.
    int used = r->words == words_used::none ? 0
               : r->words == words_used::all || r->words == words_used::node_files ? s->nargs
                                                                                    : 1;
    if (s->nargs > used) {
        const char *word = s->args[used];
        int count = s->nargs - used;
        char cut[word_cut_size];
        text_cut(cut, word, static_cast<size_t>(shown_length(word)), word_shown_max);
        add_warning(s, "warning: -%c ignores %d word%s: %s", r->letter, count,
                    count == 1 ? "" : "s, the first", cut);
    }
    // '?' is what goes out when no flavor is given: the daemon knows it.
    if (r->flavored && notes.typed_flavor != '\0' && std::strchr("NCDHI?", s->flavor) == nullptr) {
        show_char(notes.typed_flavor, shown);
        add_warning(s, "warning: unknown flavor '%s'", shown);
    }
    if (r->arg == option_arg::states) {
        for (const char *c = s->states; *c != '\0'; c++) {
            // Each unknown letter once.
            if (std::strchr("UuWwIi", *c) != nullptr || std::strchr(s->states, *c) != c)
                continue;
            show_char(*c, shown);
            add_warning(s, "warning: unknown node state '%s'", shown);
        }
    }
    if (r->arg == option_arg::tty && s->tty != nullptr && std::strlen(s->tty) > tty_max)
        add_warning(s, "warning: tty name cut to %zu characters", tty_max);
}
