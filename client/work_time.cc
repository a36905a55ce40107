// SPDX-License-Identifier: BSD-2-Clause
#include "client/work_time.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Lives for the whole run; each call's result points here.
char work_time[80];

constexpr long day_minutes = 24 * 60;

// The local minute of the day (0 to 1439) that one hour letter of a time
// flag stands for, shifted by the UTC offset in minutes.
long flag_minute(char c, long shift)
{
    int code = static_cast<unsigned char>(c);
    if (code > 127)
        code -= 256; // a byte above 127 counts as a signed char would
    long minutes = 0;
    if (code >= 0 && code < 0x80 && std::islower(code)) {
        minutes = 30;
        code = std::toupper(code);
    }
    long minute = ((code - 'A') * 60L + minutes + shift) % day_minutes;
    return minute < 0 ? minute + day_minutes : minute;
}

} // namespace

long utc_offset(time_t now)
{
    // localtime_r need not look at TZ again on its own.
    tzset();
    struct tm utc {};
    struct tm local {};
    gmtime_r(&now, &utc);
    localtime_r(&now, &local);
    // Both read back as local standard time, so the difference is the whole
    // offset in force, daylight saving included.
    utc.tm_isdst = 0;
    local.tm_isdst = 0;
    time_t t1 = mktime(&utc);
    time_t t2 = mktime(&local);
    return static_cast<long>(t2 - t1);
}

const char *work_time_text_at(const char *flags, size_t len, long offset)
{
    // The whole offset, minutes included: India is 5:30 ahead, Nepal 5:45.
    long shift = offset / 60;
    work_time[0] = '\0';
    if (flags == nullptr)
        return nullptr;
    // Tokens as strsep would cut them at ',': empty ones included, blanks kept.
    const char *end = flags + len;
    for (const char *tok = flags;; ) {
        const char *comma = static_cast<const char *>(std::memchr(tok, ',', end - tok));
        size_t tok_len = (comma != nullptr ? comma : end) - tok;
        if (tok_len == 2 && tok[0] == 'C' && tok[1] == 'M') {
            std::snprintf(work_time, sizeof work_time, "00:00-24:00");
            break;
        }
        if (tok_len == 3 && tok[0] == 'T') {
            long start = flag_minute(tok[1], shift);
            long stop = flag_minute(tok[2], shift);
            std::snprintf(work_time, sizeof work_time, "%02ld:%02ld-%02ld:%02ld", start / 60,
                          start % 60, stop / 60, stop % 60);
            break;
        }
        if (comma == nullptr)
            break;
        tok = comma + 1;
    }
    return work_time[0] != '\0' ? work_time : nullptr;
}

const char *work_time_text(const char *flags)
{
    long offset = utc_offset(time(nullptr));
    return work_time_text_at(flags, flags != nullptr ? std::strlen(flags) : 0, offset);
}
