// SPDX-License-Identifier: BSD-2-Clause
#include "digest/hmac.h"

#include <cstring>

#include "digest/md5.h"
#include "util/wipe.h"

// Computes HMAC-MD5 in two MD5 passes over one reused context. The inner pass hashes ipad and the
// text, the outer one opad and the inner result, which waits in digest in between.
// hmac_md5_password adds only the key length, so a password ends at its first NUL.
void hmac_md5(const unsigned char *text, int32_t text_len, const unsigned char *key,
              int32_t key_len, unsigned char digest[16])
{
    md5_context ctx;
    unsigned char short_key[16];
    unsigned char ipad[64];
    unsigned char opad[64];

    // A key of 64 bytes fills the block and is used as it is; one of 65 shrinks to 16 bytes,
    // padded with zeros below.
    if (key_len > 64) {
        md5_init(&ctx);
        md5_update(&ctx, key, static_cast<uint32_t>(key_len));
        md5_final(short_key, &ctx);
        key = short_key;
        key_len = 16;
    }

    // Everything below derives from the key, so all of it is wiped; from
    // here on the key is not read, which lets digest share its memory.
    std::memset(ipad, 0, sizeof ipad);
    // An empty key may come with a null pointer, which memcpy must not be given.
    if (key_len > 0)
        std::memcpy(ipad, key, static_cast<size_t>(key_len));
    std::memcpy(opad, ipad, sizeof opad);
    for (int i = 0; i < 64; i++) {
        ipad[i] ^= 0x36;
        opad[i] ^= 0x5c;
    }

    md5_init(&ctx);
    md5_update(&ctx, ipad, sizeof ipad);
    md5_update(&ctx, text, static_cast<uint32_t>(text_len));
    md5_final(digest, &ctx);

    md5_init(&ctx);
    md5_update(&ctx, opad, sizeof opad);
    md5_update(&ctx, digest, 16);
    md5_final(digest, &ctx);

    wipe(short_key, sizeof short_key);
    wipe(ipad, sizeof ipad);
    wipe(opad, sizeof opad);
    wipe(&ctx, sizeof ctx);
}

void hmac_md5_password(const char *password, const unsigned char *text, int32_t text_len,
                       unsigned char digest[16])
{
    hmac_md5(text, text_len, reinterpret_cast<const unsigned char *>(password),
             static_cast<int32_t>(std::strlen(password)), digest);
}
