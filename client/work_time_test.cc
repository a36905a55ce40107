// SPDX-License-Identifier: BSD-2-Clause
#include "client/work_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Checks the on-line hours text and the UTC offset against tables of expected results. Table rows
// go through check_rows and at with a fixed offset, so neither the clock nor the machine's zone
// affects them. The tests that need a real zone set TZ in a fixture, which restores it afterwards.
// Results point into one static buffer, so a text is compared before the next call, or its pointer
// is kept on purpose to watch the buffer change.
const long hour = 3600;

// strlen can't take null, so null flags go in with length 0.
const char *at(const char *flags, long offset)
{
    return work_time_text_at(flags, flags != nullptr ? std::strlen(flags) : 0, offset);
}

struct wt_row {
    const char *flags;
    long offset;
    const char *expect; // null: no work time
};

void check_rows(const wt_row *rows, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        const wt_row &r = rows[i];
        // A std::string must not be built from null, hence the substitute text.
        SCOPED_TRACE(std::string(r.flags != nullptr ? r.flags : "(null)") + " at " +
                     std::to_string(r.offset));
        const char *got = at(r.flags, r.offset);
        // got is streamed only when the check fails, and then it isn't null.
        if (r.expect == nullptr)
            EXPECT_EQ(got, nullptr) << got;
        else
            EXPECT_STREQ(got, r.expect);
    }
}

// "TBh" at +3 hours: B is 60 minutes, plus 180 gives 240, 04:00; the small h is 7 * 60 + 30, plus
// 180 gives 630, 10:30. "TAX" at -5 hours: A gives -300, which wraps to 1140, 19:00.
TEST(work_time_test, example_table)
{
    const wt_row rows[] = {
        {"XA,V34,TBh", 3 * hour, "04:00-10:30"},
        {"TAX", -5 * hour, "19:00-18:00"},
        {"Tax", 5 * hour + 1800, "06:00-05:00"},
        {"V34,CM,TBh", 0, "00:00-24:00"},
        {"V34,CM,TBh", -7 * hour, "00:00-24:00"},
        {"V34,CM,TBh", 19800, "00:00-24:00"},
        {"TBh,CM", 0, "01:00-07:30"},
        {"XA,V34", 0, nullptr},
        {"XA,V34", 2 * hour, nullptr},
    };
    check_rows(rows, sizeof rows / sizeof rows[0]);
}

// A near miss must be passed over without ending the search: "TA,TABC,tab,TBC" is decided by its
// last token. Blanks count as part of a token, so " TBC" has four characters and the CM behind it
// decides.
TEST(work_time_test, only_exact_tokens_count_and_search_goes_on)
{
    const wt_row rows[] = {
        {"cm", 0, nullptr},
        {" CM", 0, nullptr},
        {"CM ", 0, nullptr},
        {"CMX", 0, nullptr},
        {"cm, CM,CMX,TBh", 0, "01:00-07:30"},
        {"TA", 0, nullptr},
        {"TABC", 0, nullptr},
        {"tab", 0, nullptr},
        {"TA,TABC,tab,TBC", 0, "01:00-02:00"},
        {" TBC,CM", 0, "00:00-24:00"},
        {",,CM", 0, "00:00-24:00"},
        {"XA,", 0, nullptr},
        {"", 0, nullptr},
        {nullptr, 0, nullptr},
    };
    check_rows(rows, sizeof rows / sizeof rows[0]);
}

// '1' is 16 codes below 'A': -960 minutes wraps to 480, 08:00. Byte 0xff counts as -1, 66 below
// 'A': -3960 leaves -1080 after the remainder and wraps to 360, 06:00.
TEST(work_time_test, hour_letters_and_shift)
{
    const wt_row rows[] = {
        {"T12", 0, "08:00-09:00"},  // digits use their own codes
        {"TYZ", 0, "00:00-01:00"},  // indexes 24 and 25 wrap
        {"TXA", hour, "00:00-01:00"},
        {"TAB", -hour, "23:00-00:00"},
        {"TAB", -3 * hour - 1800, "20:30-21:30"}, // the minutes of an offset count
        {"TAB", 5 * hour + 1800, "05:30-06:30"},
        {"Txa", 0, "23:30-00:30"},
        {"T\xff\x80", 0, "06:00-23:00"}, // bytes above 127 count negative
        {"T\x7f~", 0, "14:00-13:00"},     // DEL, the last that counts positive
        {"TAX", 48 * hour, "00:00-23:00"},
    };
    check_rows(rows, sizeof rows / sizeof rows[0]);
}

// Zones that are not a whole hour from UTC shift by their whole offset;
// whole-hour zones give what they always gave.
TEST(work_time_test, offsets_with_minutes)
{
    // The offset is cut to whole minutes before it is added: 12617 seconds give 210, so B becomes
    // 60 + 210 = 270, 04:30.
    const wt_row rows[] = {
        {"Tax", 5 * hour + 1800, "06:00-05:00"},        // India
        {"TAX", -3 * hour - 1800, "20:30-19:30"},       // Newfoundland
        {"TBh", 5 * hour + 45 * 60, "06:45-13:15"},     // Nepal
        {"TBh", 9 * hour + 1800, "10:30-17:00"},        // South Australia
        {"TXx", -9 * hour - 1800, "13:30-14:00"},       // the Marquesas
        {"TBh", 3 * hour + 1800 + 17, "04:30-11:00"},   // seconds are dropped
        {"TBh", 2 * hour, "03:00-09:30"},               // a whole hour
    };
    check_rows(rows, sizeof rows / sizeof rows[0]);
}

TEST(work_time_test, each_call_clears_the_previous_text)
{
    const char *first = at("CM", 0);
    ASSERT_STREQ(first, "00:00-24:00");
    const char *second = at("TBC", 0);
    // Compares addresses, not texts: both calls return the same buffer.
    EXPECT_EQ(second, first);
    EXPECT_STREQ(first, "01:00-02:00");
    EXPECT_EQ(at("XA,V34", 0), nullptr);
    // The buffer is cleared even when the result is null, so the older pointer now shows an empty
    // text.
    EXPECT_STREQ(first, "");
    at("CM", 0);
    // Null flags clear it as well, because the clearing comes before the null check.
    EXPECT_EQ(at(nullptr, 0), nullptr);
    EXPECT_STREQ(first, "");
}

TEST(work_time_test, length_bounds_the_flags)
{
    // Bytes past len are not part of the flags, even without a terminator.
    const char flags[] = {'X', 'A', ',', 'T', 'B', 'C', ',', 'C', 'M'};
    // Five bytes end in the token "TB", which is too short; the sixth completes "TBC".
    EXPECT_EQ(work_time_text_at(flags, 5, 0), nullptr);
    EXPECT_STREQ(work_time_text_at(flags, 6, 0), "01:00-02:00");
    EXPECT_STREQ(work_time_text_at(flags + 7, 2, 0), "00:00-24:00");
}

// Sets TZ for one test and puts the old value back afterwards.
class work_time_tz_test : public testing::Test {
  protected:
    void SetUp() override
    {
        const char *old = std::getenv("TZ");
        had_tz_ = old != nullptr;
        // The value is copied because setenv may invalidate what getenv returned. The flag keeps
        // an unset TZ apart from an empty one.
        if (had_tz_)
            old_tz_ = old;
    }
    void TearDown() override
    {
        if (had_tz_)
            setenv("TZ", old_tz_.c_str(), 1);
        else
            unsetenv("TZ");
        // Makes the C library take up the restored zone at once.
        tzset();
    }
    static void set_tz(const char *tz)
    {
        setenv("TZ", tz, 1);
        tzset();
    }

  private:
    bool had_tz_ = false;
    std::string old_tz_;
};

const time_t winter = 1768478400; // 2026-01-15 12:00 UTC
const time_t summer = 1784116800; // 2026-07-15 12:00 UTC

TEST_F(work_time_tz_test, utc_offset_follows_zone_and_season)
{
    // POSIX TZ rules rather than zone names, so no time zone database is needed.
    const char *cet = "CET-1CEST,M3.5.0,M10.5.0/3";
    // POSIX writes the offset with the opposite sign: EST5 is five hours behind UTC, -18000
    // seconds, and CET-1 one hour ahead.
    const char *us_east = "EST5EDT,M3.2.0,M11.1.0";
    struct row {
        const char *tz;
        time_t now;
        long expect;
    } rows[] = {
        {"UTC0", winter, 0},         {"UTC0", summer, 0},
        {cet, winter, 3600},         {cet, summer, 7200},
        {"IST-5:30", winter, 19800}, {"EST5", winter, -18000},
        {us_east, winter, -18000},   {us_east, summer, -14400},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.tz) + " at " + std::to_string(r.now));
        set_tz(r.tz);
        EXPECT_EQ(utc_offset(r.now), r.expect);
    }
}

TEST_F(work_time_tz_test, same_flags_differ_between_winter_and_summer)
{
    set_tz("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_STREQ(at("TBh", utc_offset(winter)), "02:00-08:30");
    EXPECT_STREQ(at("TBh", utc_offset(summer)), "03:00-09:30");
}

// The offset comes from the current clock, so these zones have no daylight saving rule and the
// results hold on any day. At 5:45 ahead, B is 60 + 345 = 405 minutes, 06:45.
TEST_F(work_time_tz_test, work_time_text_uses_the_current_offset)
{
    set_tz("UTC0");
    EXPECT_STREQ(work_time_text("XA,TBh"), "01:00-07:30");
    set_tz("IST-5:30");
    EXPECT_STREQ(work_time_text("XA,TBh"), "06:30-13:00");
    set_tz("NPT-5:45");
    EXPECT_STREQ(work_time_text("XA,TBh"), "06:45-13:15");
    EXPECT_EQ(work_time_text(nullptr), nullptr);
    EXPECT_EQ(work_time_text(""), nullptr);
}

} // namespace
