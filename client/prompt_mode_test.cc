// SPDX-License-Identifier: BSD-2-Clause
#include "client/prompt_mode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A terminal as it starts: whole lines, echo, signal keys, CR read as NL,
// NL written as CR NL.
termios usual_mode()
{
    termios m;
    std::memset(&m, 0, sizeof m);
    m.c_iflag = ICRNL | IXON | BRKINT;
    m.c_oflag = OPOST | ONLCR;
    m.c_cflag = CS8 | CREAD;
    m.c_lflag = ICANON | ISIG | IEXTEN | ECHO | ECHOE | ECHOK;
    m.c_cc[VINTR] = 003;
    m.c_cc[VQUIT] = 034;
    m.c_cc[VERASE] = 0177;
    m.c_cc[VKILL] = 025;
    m.c_cc[VEOF] = 004;
    m.c_cc[VMIN] = 1;
    m.c_cc[VTIME] = 0;
    return m;
}

// What a full-screen program leaves when it crashes in raw mode.
termios raw_mode()
{
    termios m = usual_mode();
    m.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON | BRKINT | ISTRIP | INLCR | IGNCR);
    m.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    m.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHOE | ECHOK);
    m.c_cc[VMIN] = 1;
    m.c_cc[VTIME] = 0;
    return m;
}

tcflag_t input_that_breaks_the_line()
{
    tcflag_t f = INLCR | IGNCR | ISTRIP;
#ifdef IUCLC
    f |= IUCLC;
#endif
    return f;
}

TEST(prompt_mode_test, the_password_is_a_quiet_line_whatever_the_terminal_was)
{
    struct row {
        const char *name;
        termios found;
    } rows[] = {
        {"the usual mode", usual_mode()},
        {"raw", raw_mode()},
        {"-icrnl", [] {
             termios m = usual_mode();
             m.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
             return m;
         }()},
        {"-icanon min 5 time 3", [] {
             termios m = usual_mode();
             m.c_lflag &= ~static_cast<tcflag_t>(ICANON);
             m.c_cc[VMIN] = 5;
             m.c_cc[VTIME] = 3;
             return m;
         }()},
        {"NL echoed, CR dropped, NL read as CR, the eighth bit stripped", [] {
             termios m = usual_mode();
             m.c_lflag |= ECHONL;
             m.c_iflag |= input_that_breaks_the_line();
             return m;
         }()},
        {"echo off already, -isig, -opost, odd keys", [] {
             termios m = usual_mode();
             m.c_lflag &= ~static_cast<tcflag_t>(ECHO | ISIG);
             m.c_oflag &= ~static_cast<tcflag_t>(OPOST);
             m.c_cc[VKILL] = 013;
             m.c_cc[VERASE] = 010;
             return m;
         }()},
    };
    const tcflag_t lflag_set = ICANON | ISIG;
    const tcflag_t lflag_cleared = ECHO | ECHONL;
    const tcflag_t iflag_changed = ICRNL | input_that_breaks_the_line();
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        termios m = prompt_mode(r.found);
        EXPECT_EQ(m.c_lflag & lflag_set, lflag_set);
        EXPECT_EQ(m.c_lflag & lflag_cleared, 0u);
        EXPECT_EQ(m.c_lflag & ~(lflag_set | lflag_cleared),
                  r.found.c_lflag & ~(lflag_set | lflag_cleared));
        EXPECT_EQ(m.c_iflag & iflag_changed, static_cast<tcflag_t>(ICRNL));
        EXPECT_EQ(m.c_iflag & ~iflag_changed, r.found.c_iflag & ~iflag_changed);
        EXPECT_EQ(m.c_oflag, r.found.c_oflag);
        EXPECT_EQ(m.c_cflag, r.found.c_cflag);
        EXPECT_EQ(cfgetispeed(&m), cfgetispeed(&r.found));
        EXPECT_EQ(cfgetospeed(&m), cfgetospeed(&r.found));
        // The keys stay the user's; where end-of-file shares its slot with
        // the minimum count, a non-canonical mode held a count there.
        for (size_t i = 0; i < sizeof m.c_cc; i++) {
            SCOPED_TRACE("control character " + std::to_string(i));
            bool was_count = (r.found.c_lflag & ICANON) == 0 &&
                             ((i == VEOF && VEOF == VMIN) || (i == VEOL && VEOL == VTIME));
            if (!was_count) {
                EXPECT_EQ(m.c_cc[i], r.found.c_cc[i]);
            } else if (i == VEOF) {
                EXPECT_EQ(m.c_cc[i], 004);
            }
        }
    }
}

TEST(prompt_mode_test, the_line_end_shows_as_one_on_the_terminal)
{
    struct row {
        tcflag_t oflag;
        std::string end;
    } rows[] = {
        {OPOST | ONLCR, "\n"},
        {OPOST, "\r\n"},
        {ONLCR, "\r\n"},
        {0, "\r\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.oflag);
        termios m = usual_mode();
        m.c_oflag = r.oflag;
        EXPECT_EQ(prompt_line_end(m), r.end);
    }
}

} // namespace
