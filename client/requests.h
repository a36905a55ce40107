// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_REQUESTS_H
#define TCMD_CLIENT_REQUESTS_H

#include <cstddef>

// The request codes: the byte after the id in each request the client
// sends. The builders below and the rows of option_table.cc use these
// names.
constexpr char code_poll = 'A';
constexpr char code_file_request = 'B';
constexpr char code_attach = 'D';
constexpr char code_states = 'E';
constexpr char code_reread = 'F';
constexpr char code_stop = 'G';
constexpr char code_node_info = 'H';
constexpr char code_rescan = 'I';
constexpr char code_kill_outbound = 'J';
constexpr char code_queue = 'K';
constexpr char code_hangup = 'N';
constexpr char code_login = 'T'; // sent by every run; no option chooses it

// Every request the client sends, built by one pure function each.
//
// The contract, the same for all of them: the whole body is written into
// buf, a buffer of message_size bytes, from offset 0: the id 0 (two bytes),
// the request code, then the payload. The return value is the body length,
// or 0 when the fields do not all fit: a request is then refused whole
// rather than sent with an address or a file name cut into another one.
// Bytes that carry no meaning are zero, so nothing of an earlier reply goes
// out. The builders that serve several requests with one layout take the
// code; the others write their own.

// Reread ('F'), stop ('G'), rescan ('I') and queue listing ('K'): the
// header alone.
size_t build_plain(unsigned char *buf, char code);

// Poll ('A') or kill outbound ('J'): the node address text, the flavor
// byte and three zero bytes.
size_t build_poll(unsigned char *buf, char code, const char *node, char flavor);

// File request ('B'): args (the node address, then the names of the files
// on the remote node) as a string list, then one zero byte.
size_t build_file_request(unsigned char *buf, const char *const *args, int nargs);

// Node states ('E'): the node address text, then the states text as typed.
size_t build_states(unsigned char *buf, const char *node, const char *states);

// A tty name longer than this is cut: the daemon's field holds no more.
constexpr size_t tty_max = 16;

// Hang-up ('N'): the tty name cut to its first tty_max bytes, as a
// text. Never 0.
size_t build_hangup(unsigned char *buf, const char *tty);

// Node information ('H'): the node address text.
size_t build_node_info(unsigned char *buf, const char *node);

// Login ('T'): the method byte 'c', the 16-byte digest, then the client
// identification "tcmd-<version>" without a zero byte of its own.
constexpr size_t login_method_at = 3;
constexpr size_t login_digest_at = 4;
constexpr size_t login_digest_size = 16;
constexpr size_t login_ident_at = login_digest_at + login_digest_size;
size_t build_login(unsigned char *buf, const unsigned char digest[login_digest_size]);

// Attach ('D') is laid out in three steps, as the files pass their checks.
// Each returns the offset behind what it wrote, or 0 when it does not fit;
// a 0 passed on as pos gives 0 again.
// The header: node address text, the flavor as a one-character text.
size_t begin_attach(unsigned char *buf, const char *node, char flavor);
// One file entry at pos: the full path, '^' in front when the daemon is to
// remove the file once sent.
size_t add_attach_entry(unsigned char *buf, size_t pos, const char *path, bool kill);
// Closes the list at pos: the empty text and one zero byte. Returns the
// body length.
size_t end_attach(unsigned char *buf, size_t pos);

#endif
