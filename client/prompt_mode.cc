// SPDX-License-Identifier: BSD-2-Clause
#include "client/prompt_mode.h"

#include <unistd.h>

namespace {

// Ctrl-D, the end-of-file key every terminal starts with.
constexpr cc_t default_eof = 004;

#ifdef _POSIX_VDISABLE
constexpr cc_t no_character = _POSIX_VDISABLE;
#else
constexpr cc_t no_character = 0;
#endif

} // namespace

termios prompt_mode(const termios &found)
{
    termios m = found;
    m.c_lflag |= ICANON | ISIG;
    m.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    tcflag_t input_off = INLCR | IGNCR | ISTRIP;
#ifdef IUCLC
    input_off |= IUCLC;
#endif
    m.c_iflag &= ~input_off;
    m.c_iflag |= ICRNL;
    if ((found.c_lflag & ICANON) == 0) {
        // Where the slots are shared they hold counts now, not keys.
        if (VEOF == VMIN)
            m.c_cc[VEOF] = default_eof;
        if (VEOL == VTIME)
            m.c_cc[VEOL] = no_character;
    }
    return m;
}

const char *prompt_line_end(const termios &mode)
{
    bool crlf = (mode.c_oflag & OPOST) != 0 && (mode.c_oflag & ONLCR) != 0;
    return crlf ? "\n" : "\r\n";
}
