// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_DIGEST_MD5_BLOCK_H
#define TCMD_DIGEST_MD5_BLOCK_H

// Inside the digest library only (and its tests): not part of its interface.

#include "digest/md5.h"

// The compression function on one 64-byte block, as md5_update applies it.
void md5_transform(md5_context *ctx, const unsigned char block[64]);

#endif
