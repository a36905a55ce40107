// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_DIGEST_HMAC_H
#define TCMD_DIGEST_HMAC_H

#include <cstdint>

// HMAC-MD5 (RFC 2104) of text under key into digest. Lengths must not be
// negative; a key longer than 64 bytes is replaced by its MD5. digest may be
// the key's own memory: the key is read only before digest is written.
void hmac_md5(const unsigned char *text, int32_t text_len, const unsigned char *key,
              int32_t key_len, unsigned char digest[16]);

// hmac_md5 keyed with the password's strlen bytes. Note the order: key
// first. password must not be null.
void hmac_md5_password(const char *password, const unsigned char *text, int32_t text_len,
                       unsigned char digest[16]);

#endif
