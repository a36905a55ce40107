// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_UTIL_TEXT_H
#define TCMD_UTIL_TEXT_H

#include <cstddef>
#include <cstdint>

// In-place edits of terminated texts. Character classes and case maps are
// those of the current locale, applied to bytes below 0x80 only: bytes
// 0x80-0xFF are never mapped and never count as white space.

// Lower-/upper-cases the text in place. A null text is ignored.
void text_lower(char *text);
void text_upper(char *text);

// Replaces every from by to, scanning up to the terminator the text had on
// entry; with to NUL the text then ends at the first match. A from of NUL
// matches nothing. A null text is ignored.
void text_replace_char(char *text, char from, char to);

// Overwrites the last count bytes with NUL. A count above the length
// empties the text and touches nothing before it. Null text or 0: no change.
void text_chop(char *text, uint32_t count);

// Overwrites trailing ch with NUL but never the first character. Returns
// the new length minus one: -1 for an empty text. The text must not be null.
int text_strip_char(char *text, char ch);

// Returns the first byte of the text that is not white space (the
// terminator at the latest), or null for a null text.
const char *text_skip_space(const char *text);

// Overwrites trailing white space with NUL; may empty the text. A null text
// is ignored.
void text_strip_space(char *text);

// What a buffer for a text cut to max bytes needs beside them: the "..."
// that marks the cut, and the terminator.
constexpr size_t cut_mark_room = sizeof "...";

// Writes text (len bytes) into out as a line shows it where max bytes of it
// fit: whole when len <= max; otherwise its first max bytes, less up to
// three so as not to end inside a UTF-8 sequence (whose cut end would show
// as '?'), then "...". Terminates out, which needs len + 1 bytes when the
// whole fits and max + cut_mark_room when it does not, and returns the
// length written. Bytes are not checked to be UTF-8:
// a text in another character set loses at most three bytes more than it
// had to. A line that must hold the text and its mark in room bytes passes
// max as room when the whole fits and as room - 3 when it does not, so out
// then needs room + 1 bytes.
size_t text_cut(char *out, const char *text, size_t len, size_t max);

// A string slot is a char * that is null or owns a text from xstrdup or
// xrealloc; the slot functions below free and replace it.

// Replaces the slot's text with a copy of text; a null text empties the
// slot. Returns the slot's new text. text may be the slot's own text.
char *slot_assign(char **slot, const char *text);

// Appends text to the slot's text (copies it into an empty slot); a null
// text changes nothing. Returns the slot's text. text must not point into
// the slot's own text, which the reallocation may move.
char *slot_append(char **slot, const char *text);

#endif
