// SPDX-License-Identifier: BSD-2-Clause
#include "client/request_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "client/options.h"
#include "tests/support.h"

namespace {

struct parsed {
    parse_action action;
    char request;
    std::string diag;
};

parsed parse(const std::vector<std::string> &words)
{
    argv_copy a(words);
    settings s;
    char diag[diag_size_max];
    parsed p;
    p.action = parse_options(a.argc(), a.argv(), &s, diag, sizeof diag);
    p.request = s.request;
    p.diag = diag;
    free_settings(&s);
    return p;
}

// An argument of the kind a row reads, which the parser takes as meant.
std::string argument_for(option_arg arg)
{
    switch (arg) {
    case option_arg::none: break;
    case option_arg::flavor: return "c";
    case option_arg::states: return "U";
    case option_arg::tty: return "tty1";
    }
    return "";
}

// Each row is an option of the parser: its letter, with an argument where
// the row reads one, and a node choose the row's request.
TEST(request_table_test, each_row_is_an_option_of_the_parser)
{
    int count = 0;
    const request_info *rows = request_rows(&count);
    ASSERT_GT(count, 0);
    std::set<char> options, codes;
    for (int i = 0; i < count; i++) {
        const request_info &r = rows[i];
        SCOPED_TRACE(r.name);
        std::vector<std::string> words = {std::string("-") + r.option};
        if (r.arg != option_arg::none)
            words.push_back(argument_for(r.arg));
        words.push_back("2:5020/1");
        parsed p = parse(words);
        EXPECT_EQ(p.action, parse_action::run) << p.diag;
        EXPECT_EQ(p.request, r.code);
        EXPECT_NE(r.handler, nullptr);
        EXPECT_EQ(request_by_option(r.option), &r);
        EXPECT_EQ(request_by_code(r.code), &r);
        bool takes_arg = false;
        EXPECT_TRUE(find_option(r.option, &takes_arg));
        EXPECT_EQ(takes_arg, r.arg != option_arg::none);
        options.insert(r.option);
        codes.insert(r.code);
    }
    EXPECT_EQ(options.size(), static_cast<size_t>(count));
    EXPECT_EQ(codes.size(), static_cast<size_t>(count));
    EXPECT_EQ(request_by_code('\0'), nullptr);
    EXPECT_EQ(request_by_code(code_login), nullptr); // the login is no request option's
}

// The other options choose no request, share no letter with a row, and
// take an argument exactly where their row says so.
TEST(request_table_test, other_options_are_options_of_the_parser)
{
    int count = 0;
    const other_option *others = other_options(&count);
    ASSERT_GT(count, 0);
    std::set<char> letters;
    for (int i = 0; i < count; i++) {
        const other_option &o = others[i];
        SCOPED_TRACE(std::string(1, o.option));
        EXPECT_EQ(request_by_option(o.option), nullptr);
        bool takes_arg = !o.takes_arg;
        EXPECT_TRUE(find_option(o.option, &takes_arg));
        EXPECT_EQ(takes_arg, o.takes_arg);
        parsed p = parse({std::string("-") + o.option});
        bool wants_arg = p.diag.find("option requires an argument") != std::string::npos;
        EXPECT_EQ(wants_arg, o.takes_arg) << p.diag;
        letters.insert(o.option);
    }
    EXPECT_EQ(letters.size(), static_cast<size_t>(count));
    bool takes_arg = false;
    for (char c : {'z', ':', '-', '\0'}) {
        EXPECT_FALSE(find_option(c, &takes_arg)) << c;
        EXPECT_EQ(request_by_option(c), nullptr) << c;
    }
}

} // namespace
