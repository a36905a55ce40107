// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_JSON_DISPLAY_H
#define TCMD_CLIENT_JSON_DISPLAY_H

#include <cstddef>

#include "client/display.h"
#include "util/json.h"

// The JSON lines (util/json.h) for the replies that carry the daemon's
// texts, from the same payloads as the plain formatters (display.h) and
// as pure; each text goes out as the daemon sent it, as a string or as an
// array of its bytes.

// The most that one of them writes: every text of the longest payload
// taken, escaped, and the names and numbers around them.
constexpr size_t json_display_max = json_text_room(display_payload_max) + 512;

// {"type":"queue_entry","address":..,"mail":..,"files":..,"tries":..,
// "flags":..,"flag_bits":N,"flag_letters":".."} and its line end, from the
// payload behind the entry mark: flag_bits are the 11 bits the plain
// listing shows, flag_letters its column. A missing text is "". Returns
// the bytes written, at most json_display_max; 0 for a payload longer
// than display_payload_max.
size_t format_queue_entry_json(char *out, const unsigned char *payload, size_t len);

// {"type":"node_info",...} and its line end: each text the daemon sent
// among the first seven under address, station, place, sysop, phone,
// flags and speed, an empty one as "", then work_time when the flags give
// on-line hours. Returns the bytes written, at most json_display_max; 0
// for a payload longer than display_payload_max.
size_t format_node_info_json(char *out, const unsigned char *payload, size_t len);

#endif
