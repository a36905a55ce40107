// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_UTIL_TERMINAL_H
#define TCMD_UTIL_TERMINAL_H

#include <cstddef>

// What of a text from the network may reach a terminal. Byte for byte: a
// byte that may not is replaced by '?', never dropped, so columns keep
// their width.

// Each C0 control character (0x00-0x1F) and DEL becomes '?'; bytes
// 0x80-0xFF stay.
void mask_controls(char *text, size_t len);

// The terminal rule, for a terminal whose locale is UTF-8 or not. C0 and
// DEL become '?'. With utf8, well-formed UTF-8 stays unless it encodes a
// C1 control (U+0080-U+009F), and each byte of anything else (ill-formed,
// overlong, cut short, a surrogate, beyond U+10FFFF, a stray continuation
// byte) becomes '?'. Without, 0x80-0x9F (the C1 controls) become '?' and
// 0xA0-0xFF stay, for the 8-bit code pages.
void mask_terminal_text(char *text, size_t len, bool utf8);

// Whether a locale or codeset name says UTF-8: it holds "UTF-8" or "utf8",
// in any case. False for null.
bool names_utf8(const char *name);

// Whether the user's locale is UTF-8, asked once and remembered:
// setlocale(LC_CTYPE, "") and its codeset; when that locale is not
// installed, the name from LC_ALL, LC_CTYPE or LANG (the first that is set
// and not empty) decides. The locale the program had is restored after.
bool terminal_is_utf8();

// Test support: the next terminal_is_utf8 asks again.
void forget_terminal_locale();

// mask_terminal_text for a text headed to a terminal: the locale is asked
// only when the text holds a byte of 0x80 or above.
void mask_for_terminal(char *text, size_t len);

#endif
