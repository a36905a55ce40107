// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_UTIL_SYSTEM_TEXT_H
#define TCMD_UTIL_SYSTEM_TEXT_H

// The process-wide system description, "Unix" until replaced. Unguarded:
// not for use from several threads at once.

// Starts at the constant "Unix"; may become null through set_system_text.
extern const char *system_text;
// True once system_text is an allocated copy that the next set frees.
extern bool system_text_owned;
// String slots filled together by set_system_parts; null until then.
extern char *system_name;
extern char *system_release;
extern char *system_machine;

// Makes system_text a copy of text (null for a null text), freeing the
// previous copy; the initial constant is never freed.
void set_system_text(const char *text);

// Stores copies of the three parts (null stored as the empty text), then
// composes system_text from all three.
void set_system_parts(const char *name, const char *release, const char *machine);

// Rebuilds system_text from the chosen parts (non-zero: use it), at most
// 511 bytes: "N-R (M)" with all three, else the non-empty chosen parts
// with their separators. Changes nothing before set_system_parts, or when
// the chosen parts are all empty.
void compose_system_text(int use_name, int use_release, int use_machine);

// Test support: frees everything above and returns to the start state.
void reset_system_text();

#endif
