// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_UTIL_TERMINAL_H
#define TCMD_UTIL_TERMINAL_H

#include <cstddef>

// What of a text from the network may reach a terminal. Byte for byte: a
// byte that may not is replaced, never dropped, so columns keep their width.

// Shows the len bytes of text as a terminal may safely print them: each C0
// control character (0x00-0x1F) and DEL becomes '?'; bytes 0x80-0xFF stay,
// for the 8-bit code pages that texts from the network carry.
void mask_controls(char *text, size_t len);

#endif
