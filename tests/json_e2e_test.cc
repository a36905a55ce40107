// SPDX-License-Identifier: BSD-2-Clause
// --json end to end: what tcmd writes for programs, each line read by
// python3's json through tests/json_lines.py and compared as data.

#include <gtest/gtest.h>

#include <string>

#include "tests/harness.h"

namespace {

// The checker is the oracle of every case below: it must refuse what a
// strict reader refuses, and tell values apart that only look alike.
TEST(json_e2e_test, the_checker_is_strict)
{
    struct row {
        const char *name;
        std::string out;
        bool ok;
    } rows[] = {
        {"nothing at all", "", true},
        {"objects, texts and a byte array",
         "{\"type\":\"a\",\"status\":0,\"text\":\"\\u0085\\n\"}\n{\"type\":\"b\",\"mail\":[143,224]}\n",
         true},
        {"no line end", "{\"type\":\"a\"}", false},
        {"an empty line", "{\"type\":\"a\"}\n\n", false},
        {"not an object", "[1]\n", false},
        {"type not first", "{\"status\":0,\"type\":\"a\"}\n", false},
        {"no type", "{}\n", false},
        {"a member twice", "{\"type\":\"a\",\"status\":0,\"status\":1}\n", false},
        {"NaN", "{\"type\":\"a\",\"status\":NaN}\n", false},
        {"Infinity", "{\"type\":\"a\",\"status\":-Infinity}\n", false},
        {"a fraction", "{\"type\":\"a\",\"status\":1.0}\n", false},
        {"an exponent", "{\"type\":\"a\",\"entries\":1e3}\n", false},
        {"not UTF-8", "{\"type\":\"a\",\"text\":\"\xff\"}\n", false},
        {"a raw control", "{\"type\":\"a\",\"text\":\"\x01\"}\n", false},
        {"raw DEL", "{\"type\":\"a\",\"text\":\"\x7f\"}\n", false},
        {"raw C1", "{\"type\":\"a\",\"text\":\"\xc2\x85\"}\n", false},
        {"raw U+2028", "{\"type\":\"a\",\"text\":\"\xe2\x80\xa8\"}\n", false},
        {"raw bidi", "{\"type\":\"a\",\"text\":\"\xe2\x80\xae\"}\n", false},
        {"a lone surrogate", "{\"type\":\"a\",\"text\":\"\\ud800\"}\n", false},
        {"a text neither string nor bytes", "{\"type\":\"a\",\"text\":7}\n", false},
        {"a byte past 255", "{\"type\":\"a\",\"text\":[256]}\n", false},
        {"bytes that are UTF-8", "{\"type\":\"a\",\"text\":[97]}\n", false},
        {"trailing text", "{\"type\":\"a\"} x\n", false},
        {"an object inside", "{\"type\":\"a\",\"text\":{\"bytes\":\"41\"}}\n", false},
        {"a status that is a text", "{\"type\":\"a\",\"status\":\"0\"}\n", false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(json_lines_problem(r.out).empty(), r.ok) << json_lines_problem(r.out);
    }
}

TEST(json_e2e_test, the_checker_compares_as_data)
{
    struct row {
        const char *name;
        std::string out, want;
        bool same;
    } rows[] = {
        {"members in another order", "{\"type\":\"a\",\"status\":0,\"complete\":true}\n",
         "{\"type\":\"a\",\"complete\":true,\"status\":0}\n", true},
        {"an escape and the character", "{\"type\":\"a\",\"text\":\"\\u0041\"}\n",
         "{\"type\":\"a\",\"text\":\"A\"}\n", true},
        {"true is not 1", "{\"type\":\"a\",\"complete\":true}\n", "{\"type\":\"a\",\"complete\":1}\n",
         false},
        {"\"0\" is not 0", "{\"type\":\"a\",\"status\":0}\n", "{\"type\":\"a\",\"status\":\"0\"}\n",
         false},
        {"a member more", "{\"type\":\"a\",\"status\":0,\"text\":\"\"}\n",
         "{\"type\":\"a\",\"status\":0}\n", false},
        {"lines in another order", "{\"type\":\"a\"}\n{\"type\":\"b\"}\n",
         "{\"type\":\"b\"}\n{\"type\":\"a\"}\n", false},
        {"a line more", "{\"type\":\"a\"}\n{\"type\":\"a\"}\n", "{\"type\":\"a\"}\n", false},
        {"a byte array and its string", "{\"type\":\"a\",\"text\":[255]}\n",
         "{\"type\":\"a\",\"text\":\"\\u00ff\"}\n", false},
        // {"bytes": HEX} wanted: the string of those bytes when they are
        // UTF-8, else their array.
        {"bytes that are UTF-8", "{\"type\":\"a\",\"text\":\"\xe2\xa5\xab\\n\"}\n",
         "{\"type\":\"a\",\"text\":{\"bytes\":\"e2a5ab0a\"}}\n", true},
        {"bytes that are not", "{\"type\":\"a\",\"text\":[143,224]}\n",
         "{\"type\":\"a\",\"text\":{\"bytes\":\"8fe0\"}}\n", true},
        {"a surrogate's bytes are not UTF-8", "{\"type\":\"a\",\"text\":\"\\ud800\"}\n",
         "{\"type\":\"a\",\"text\":{\"bytes\":\"eda080\"}}\n", false},
        {"an array for bytes that are UTF-8", "{\"type\":\"a\",\"text\":[65]}\n",
         "{\"type\":\"a\",\"text\":{\"bytes\":\"41\"}}\n", false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(json_lines_problem(r.out, r.want).empty(), r.same);
    }
}

} // namespace
