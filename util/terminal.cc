// SPDX-License-Identifier: BSD-2-Clause
#include "util/terminal.h"

void mask_controls(char *text, size_t len)
{
    for (size_t i = 0; i < len; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f)
            text[i] = '?';
    }
}
