#ifndef TCMD_CLIENT_PASSWORD_H
#define TCMD_CLIENT_PASSWORD_H

#include <cstddef>

struct settings;

// Fills digest with the login digest for a challenge greeting: HMAC-MD5 of
// its first text_len bytes keyed with the password of the settings, or one
// typed at the terminal. Returns 0, or 1 after printing why it failed.
int password_login(const settings &s, const unsigned char *greeting, size_t text_len,
                   unsigned char digest[16]);

#endif
