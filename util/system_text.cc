// SPDX-License-Identifier: BSD-2-Clause
#include "util/system_text.h"

#include <cstdio>
#include <cstdlib>

#include "util/alloc.h"
#include "util/bounded.h"

namespace {

// Keeps one description of the system for the whole process, along with the three parts it can be
// composed from. set_system_parts replaces the parts and composes the text from them;
// compose_system_text can later rebuild it from a different choice of parts. Each new text goes
// through set_system_text, which owns the copy and uses system_text_owned to tell an allocated
// text from the constant one.
const char initial_text[] = "Unix";

// Holds at most 511 characters of a composed text.
const size_t compose_size = 512;

} // namespace

const char *system_text = initial_text;
bool system_text_owned = false;
char *system_name = nullptr;
char *system_release = nullptr;
char *system_machine = nullptr;

void set_system_text(const char *text)
{
    // Copy before freeing, so that the current text may be passed in.
    char *copy = xstrdup(text);
    // The initial text is a constant array, and passing it to free would be undefined behaviour.
    if (system_text_owned)
        std::free(const_cast<char *>(system_text));
    system_text = copy;
    system_text_owned = true;
}

void set_system_parts(const char *name, const char *release, const char *machine)
{
    // Copies first: an argument may be one of the parts being replaced.
    char *n = xstrdup(name != nullptr ? name : "");
    char *r = xstrdup(release != nullptr ? release : "");
    char *m = xstrdup(machine != nullptr ? machine : "");
    std::free(system_name);
    std::free(system_release);
    std::free(system_machine);
    system_name = n;
    system_release = r;
    system_machine = m;
    compose_system_text(1, 1, 1);
}

void compose_system_text(int use_name, int use_release, int use_machine)
{
    // The three parts are set and cleared together, so checking one covers them all.
    if (system_name == nullptr)
        return;
    char buf[compose_size];
    if (use_name && use_release && use_machine) {
        // Empty parts keep their separators here: three empty parts give "- ()".
        std::snprintf(buf, sizeof buf, "%s-%s (%s)", system_name, system_release,
                      system_machine);
        set_system_text(buf);
        return;
    }
    // Each chosen part that is empty is left out with its separator.
    buf[0] = '\0';
    // Name "Linux" and machine "x86" without the release give "Linux (x86)"; the machine alone
    // gives "x86" with no brackets.
    if (use_name && system_name[0] != '\0')
        xstrlcpy(buf, system_name, sizeof buf);
    if (use_release && system_release[0] != '\0') {
        if (buf[0] != '\0')
            xstrlcat(buf, "-", sizeof buf);
        xstrlcat(buf, system_release, sizeof buf);
    }
    if (use_machine && system_machine[0] != '\0') {
        if (buf[0] != '\0') {
            xstrlcat(buf, " (", sizeof buf);
            xstrlcat(buf, system_machine, sizeof buf);
            xstrlcat(buf, ")", sizeof buf);
        } else {
            xstrlcpy(buf, system_machine, sizeof buf);
        }
    }
    if (buf[0] != '\0')
        set_system_text(buf);
}

void reset_system_text()
{
    if (system_text_owned)
        std::free(const_cast<char *>(system_text));
    system_text = initial_text;
    system_text_owned = false;
    std::free(system_name);
    std::free(system_release);
    std::free(system_machine);
    // Clearing the pointers keeps a second reset from freeing them again and makes
    // compose_system_text do nothing until parts are set.
    system_name = system_release = system_machine = nullptr;
}
