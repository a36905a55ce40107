// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_PASSWORD_H
#define TCMD_CLIENT_PASSWORD_H

#include <cstddef>

struct secret_file;

// Fills digest with the login digest for a challenge greeting: HMAC-MD5 of
// its first text_len bytes keyed with password, or, when password is "-",
// with the one read_secret reads: typed at the terminal, or a line of
// standard input when that is not a terminal; or, when file is open, with
// its first line (read_password_file, which closes it). password is the
// settings' copy, or null when none was given; its characters are wiped
// once the digest is made, as is the one read. Returns 0, or 1 after
// printing why it failed.
int password_login(char *password, secret_file *file, const unsigned char *greeting,
                   size_t text_len, unsigned char digest[16]);

#endif
