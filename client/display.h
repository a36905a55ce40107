// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_DISPLAY_H
#define TCMD_CLIENT_DISPLAY_H

#include <cstddef>

#include "channel/reply.h"

// The lines printed for the daemon's replies, formatted into the caller's
// buffer; printing them is the caller's business (client/output.h).

// One text of a reply payload: its bytes, without the zero byte behind them.
struct text_span {
    const char *text;
    size_t len;
};

// Splits a payload into up to max texts, each ending at its zero byte or at
// the payload's end, and returns how many it found. A zero byte must follow
// the payload (as one follows every reply in the message buffer): it ends
// the last text, and nothing behind it is read.
size_t split_texts(const unsigned char *payload, size_t len, text_span *texts, size_t max);

// The flags number of a queue entry's flags text as "%ld" reads it; the
// zero byte behind the text ends it.
long queue_flags_value(const text_span &t);

// The 11-character queue flag column: bit i as the i-th letter of
// "NHDCIRUdrxw", '.' when clear; bits 11 and up are not shown.
void queue_flags_column(long flags, char out[12]);

// The most that one formatted reply takes: all of a reply's texts and the
// labels, blanks and line ends around them.
constexpr size_t display_max = 4096;

// The longest payload the formatters take: more than any reply in the
// message buffer carries, and few enough bytes that a formatted reply stays
// within display_max. A longer payload formats as nothing.
constexpr size_t display_payload_max = 2048;

// The formatters below take the daemon's texts as they came, from a payload
// that a zero byte follows, as for split_texts.
// Each control character in them (0x00-0x1F, DEL) shows as '?', so that no
// text from the network can make a line of its own or drive a terminal;
// with mask set (the stream is a terminal) the bytes from 0x80 up follow
// the terminal rule of the locale too (mask_for_terminal), else they go
// out unchanged, for iconv. Each writes at most display_max bytes into out
// and returns the count, no terminator.

// The labelled lines of a node information reply's payload (the bytes from
// offset 3), with the work-time line behind the flags.
size_t format_node_info(char *out, const unsigned char *payload, size_t len, bool mask);

// The queue listing's header line and rule line.
extern const char queue_header[];
extern const size_t queue_header_len;

// A queue listing's reply (channel/reply.h): a first payload byte of 0 ends
// the listing; any other is an entry, whose texts follow.
constexpr size_t queue_more_at = payload_at;
constexpr size_t queue_entry_at = queue_more_at + 1;

// The row of one queue entry from the payload behind its entry mark (the
// bytes from offset 4): "%-20s %10s %10s %10s %11s\n" with the address,
// mail, files and tries texts and the flag column of the flags text read as
// "%ld" would. Missing texts show as empty, missing flags as 0.
size_t format_queue_row(char *out, const unsigned char *payload, size_t len, bool mask);

#endif
