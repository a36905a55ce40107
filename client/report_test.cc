// SPDX-License-Identifier: BSD-2-Clause
#include "client/report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "util/log.h"

namespace {

std::string not_tried_of(const std::vector<std::string> &nodes)
{
    std::vector<char *> words;
    for (const std::string &n : nodes)
        words.push_back(const_cast<char *>(n.c_str()));
    char out[log_text_max + 1];
    std::memset(out, 'Z', sizeof out);
    size_t len = not_tried_text(out, words.data(), static_cast<int>(words.size()));
    EXPECT_EQ(out[len], '\0');
    return std::string(out, len);
}

// Node addresses of one length, told apart by their first byte.
std::string node_of(char first, size_t len) { return first + std::string(len - 1, '7'); }

TEST(report_test, not_tried_line_holds_what_fits)
{
    // "3 nodes not tried:" is 18 characters: three blanks and three
    // addresses of 163 fill the line's 510 exactly.
    const std::string a = node_of('a', 163), b = node_of('b', 163), c = node_of('c', 163);
    const std::string c1 = node_of('c', 164);
    const std::string d159 = node_of('d', 159), d160 = node_of('d', 160);
    const std::string long_node = node_of('x', 600);
    // Two-byte letters from the 489th byte, the last that the room behind
    // "1 node not tried: " and before the mark holds.
    std::string utf8_node = std::string(488, '1');
    for (int i = 0; i < 20; i++)
        utf8_node += "\xc3\xa9";
    struct row {
        const char *name;
        std::vector<std::string> nodes;
        std::string line;
    } rows[] = {
        {"one", {"2:5020/7"}, "1 node not tried: 2:5020/7"},
        {"two", {"2:5020/7", "2:5020/9"}, "2 nodes not tried: 2:5020/7 2:5020/9"},
        {"filling the line exactly", {a, b, c}, "3 nodes not tried: " + a + " " + b + " " + c},
        {"one character over: the last left out", {a, b, c1},
         "3 nodes not tried: " + a + " " + b + " ..."},
        // Not all fit: the last shown must leave room for " ..." behind it.
        {"one ending where the mark begins", {a, b, d159, "2:5020/9"},
         "4 nodes not tried: " + a + " " + b + " " + d159 + " ..."},
        {"one reaching into the mark's room", {a, b, d160, "2:5020/9"},
         "4 nodes not tried: " + a + " " + b + " ..."},
        {"a first address too long: cut", {long_node, "2:5020/9"},
         "2 nodes not tried: " + long_node.substr(0, 510 - 19 - 3) + "..."},
        {"cut between characters", {utf8_node}, "1 node not tried: " + utf8_node.substr(0, 488) + "..."},
        {"an empty word", {"", "2:5020/9"}, "2 nodes not tried:  2:5020/9"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        std::string got = not_tried_of(r.nodes);
        EXPECT_EQ(got, r.line);
        EXPECT_LE(got.size(), log_text_max);
    }
}

TEST(report_test, about_prefix_names_a_node_in_at_most_a_hundred_characters)
{
    const std::string node_100(100, '7');
    std::string utf8 = std::string(99, '1') + "\xc3\xa9";
    struct row {
        const char *about;
        std::string prefix;
    } rows[] = {
        {nullptr, ""},
        {"1:2/3", "1:2/3: "},
        {node_100.c_str(), node_100 + ": "},
        {"", ": "},
    };
    for (const row &r : rows) {
        char out[about_prefix_size];
        about_prefix(out, r.about);
        EXPECT_EQ(std::string(out), r.prefix);
    }
    const std::string node_101 = node_100 + "8";
    char out[about_prefix_size];
    about_prefix(out, node_101.c_str());
    EXPECT_EQ(std::string(out), node_100 + "...: ");
    about_prefix(out, utf8.c_str());
    EXPECT_EQ(std::string(out), std::string(99, '1') + "...: ");
}

} // namespace
