// SPDX-License-Identifier: BSD-2-Clause
#include "util/system_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Each test starts from, and leaves behind, the start state, so that the
// leak checker sees every copy freed.
struct system_text_test : ::testing::Test {
    void SetUp() override { reset_system_text(); }
    void TearDown() override { reset_system_text(); }
};

// SetUp has already called reset_system_text, so this checks the state after a reset, not the
// values the globals had at program start.
TEST_F(system_text_test, starts_as_unowned_unix)
{
    EXPECT_STREQ(system_text, "Unix");
    EXPECT_FALSE(system_text_owned);
    EXPECT_EQ(system_name, nullptr);
    EXPECT_EQ(system_release, nullptr);
    EXPECT_EQ(system_machine, nullptr);
}

TEST_F(system_text_test, reset_returns_to_unix_from_a_composed_text)
{
    // Setting the parts also composes the text from all three, so no compose call is needed before
    // the check.
    set_system_parts("Linux", "6.1", "x86_64");
    ASSERT_STREQ(system_text, "Linux-6.1 (x86_64)");
    reset_system_text();
    EXPECT_STREQ(system_text, "Unix"); // the copy is freed: no pointer to it is left
    EXPECT_FALSE(system_text_owned);
    EXPECT_EQ(system_name, nullptr);
}

TEST_F(system_text_test, set_replaces_copies_and_never_frees_the_constant)
{
    // Keeping this pointer is sound because the constant is never freed: it is read again after
    // the text has been replaced.
    const char *initial = system_text;
    // Freeing the constant would be reported by asan as a bad free.
    set_system_text("first");
    EXPECT_TRUE(system_text_owned);
    EXPECT_NE(system_text, initial);
    EXPECT_STREQ(system_text, "first");
    EXPECT_STREQ(initial, "Unix");

    // The first copy is freed here, or the leak checker reports it.
    char second[] = "second";
    // A local array shows that the text is copied, not adopted: its address must differ from
    // system_text, and stack memory could not be freed later.
    set_system_text(second);
    EXPECT_NE(system_text, second);
    EXPECT_STREQ(system_text, "second");

    // The argument is the owned copy itself, so the new copy has to be made before the old one is
    // freed.
    set_system_text(system_text);
    EXPECT_STREQ(system_text, "second");

    // A null text is a state of its own, unlike the start state: the pointer is null yet the owned
    // flag stays true, and the next set must work from there.
    set_system_text(nullptr);
    EXPECT_EQ(system_text, nullptr);
    EXPECT_TRUE(system_text_owned);
    set_system_text("again");
    EXPECT_STREQ(system_text, "again");
}

TEST_F(system_text_test, compose_before_parts_changes_nothing)
{
    const char *initial = system_text;
    // The three low bits run through all eight choices; flags 6, for example, passes 4, 2 and 0.
    for (int flags = 0; flags < 8; flags++) {
        SCOPED_TRACE(flags);
        compose_system_text(flags & 4, flags & 2, flags & 1);
        // This compares addresses, not characters, so even a fresh copy of "Unix" would fail.
        EXPECT_EQ(system_text, initial);
        EXPECT_FALSE(system_text_owned);
    }
}

TEST_F(system_text_test, compose_all_flag_combinations)
{
    set_system_parts("N", "R", "M");
    EXPECT_STREQ(system_text, "N-R (M)");
    struct row {
        int use_name, use_release, use_machine;
        const char *expect; // null: left unchanged
    } rows[] = {
        {1, 1, 1, "N-R (M)"}, {1, 1, 0, "N-R"}, {1, 0, 1, "N (M)"}, {0, 1, 1, "R (M)"},
        {1, 0, 0, "N"},       {0, 1, 0, "R"},   {0, 0, 1, "M"},     {0, 0, 0, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.use_name << r.use_release << r.use_machine);
        // The marker tells "left unchanged" from "composed again": the parts call above already
        // left "N-R (M)", which the first row also expects.
        set_system_text("before");
        compose_system_text(r.use_name, r.use_release, r.use_machine);
        EXPECT_STREQ(system_text, r.expect != nullptr ? r.expect : "before");
    }
}

TEST_F(system_text_test, empty_parts_drop_their_separators)
{
    struct row {
        const char *name, *release, *machine;
        int use_name, use_release, use_machine;
        const char *expect; // null: left unchanged
    } rows[] = {
        {"", "R", "M", 1, 1, 0, "R"},
        {"", "", "M", 1, 1, 0, nullptr},
        {"", "", "", 1, 1, 0, nullptr},
        {"N", "", "M", 1, 1, 0, "N"},
        {"N", "", "M", 0, 1, 1, "M"},
        {"", "R", "M", 1, 0, 1, "M"},
        {"N", "R", "", 1, 0, 1, "N"},
        // With all three chosen, empty parts are formatted like any other.
        {"", "R", "", 1, 1, 1, "-R ()"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << '"' << r.name << "\" \"" << r.release << "\" \""
                                        << r.machine << "\" " << r.use_name << r.use_release
                                        << r.use_machine);
        set_system_parts(r.name, r.release, r.machine);
        // This must follow set_system_parts, which composes a text itself and would overwrite the
        // marker.
        set_system_text("before");
        compose_system_text(r.use_name, r.use_release, r.use_machine);
        EXPECT_STREQ(system_text, r.expect != nullptr ? r.expect : "before");
    }
}

TEST_F(system_text_test, absent_parts_are_empty)
{
    set_system_parts(nullptr, nullptr, nullptr);
    // Null parts are stored as empty strings, so the three-part format keeps its bare punctuation;
    // before any parts are set the pointers are null instead.
    EXPECT_STREQ(system_text, "- ()");
    EXPECT_STREQ(system_name, "");
    EXPECT_STREQ(system_release, "");
    EXPECT_STREQ(system_machine, "");
}

TEST_F(system_text_test, parts_may_be_set_from_themselves)
{
    set_system_parts("N", "R", "M");
    // Each argument is the text held by another part, so all three must be copied before any is
    // freed: the name becomes "M", the release "N" and the machine "R".
    set_system_parts(system_machine, system_name, system_release);
    EXPECT_STREQ(system_text, "M-N (R)");
}

TEST_F(system_text_test, long_parts_cut_at_511_characters)
{
    std::string name(600, 'n');
    set_system_parts(name.c_str(), "R", "M");
    // The name alone passes the limit, so the separators, release and machine are all lost.
    EXPECT_EQ(std::string(system_text), name.substr(0, 511));
    compose_system_text(1, 0, 0);
    EXPECT_EQ(std::string(system_text), name.substr(0, 511));

    // The cut may fall inside the separator.
    std::string n510(510, 'n');
    // Name and machine would take 510 + 4 characters, so only the space of " (M)" fits; name and
    // release would take 512, so "-" stays and "R" goes.
    set_system_parts(n510.c_str(), "R", "M");
    compose_system_text(1, 0, 1);
    EXPECT_EQ(std::string(system_text), n510 + " ");
    compose_system_text(1, 1, 0);
    EXPECT_EQ(std::string(system_text), n510 + "-");

    std::string machine(600, 'm');
    // The machine is composed alone below, so the limit is checked on that part too.
    set_system_parts("", "", machine.c_str());
    compose_system_text(0, 0, 1);
    EXPECT_EQ(std::string(system_text), machine.substr(0, 511));
}

} // namespace
