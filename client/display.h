#ifndef TCMD_CLIENT_DISPLAY_H
#define TCMD_CLIENT_DISPLAY_H

#include <cstddef>
#include <cstdio>

// One text of a reply payload: its bytes, without the zero byte behind them.
struct text_span {
    const char *text;
    size_t len;
};

// Splits a payload into up to max texts, each ending at its zero byte or at
// the payload's end, and returns how many it found. Reads nothing beyond
// len bytes, so the payload needs no terminator of its own.
size_t split_texts(const unsigned char *payload, size_t len, text_span *texts, size_t max);

// The 11-character queue flag column: bit i as the i-th letter of
// "NHDCIRUdrxw", '.' when clear; bits 11 and up are not shown.
void queue_flags_column(long flags, char out[12]);

// Reads the first len bytes of text as "%ld" would (leading blanks, a sign,
// digits up to the first non-digit); 0 without a number, LONG_MAX or
// LONG_MIN when the number is out of range.
long queue_flags_value(const char *text, size_t len);

// The printers below take the daemon's texts as they came. With mask set
// (the stream is a terminal) each control character in them shows as '?'
// (mask_controls), so that no text from the network can drive the terminal;
// otherwise the bytes go out unchanged.

// Prints the labelled lines of a node information reply's payload (the
// bytes from offset 3), with the work-time line behind the flags.
void print_node_info(FILE *out, const unsigned char *payload, size_t len, bool mask);

// Prints the queue listing's header line and rule line.
void print_queue_header(FILE *out);

// Prints the row of one queue entry from the payload behind its entry mark
// (the bytes from offset 4). Missing texts show as empty, missing flags as 0.
void print_queue_row(FILE *out, const unsigned char *payload, size_t len, bool mask);

#endif
