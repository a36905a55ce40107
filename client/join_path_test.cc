// SPDX-License-Identifier: BSD-2-Clause
#include "client/join_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs join_path over a table of names, with lengths on both sides of the limit, and compares the
// result and the text left in path, which a refusal must leave empty.
TEST(join_path_test, joins_or_refuses_whole)
{
    // The limit rows count the slash too: "/var" (4) + 1 + 1018 = 1023 characters fit beside the
    // terminator, one more does not.
    struct row {
        const char *name;
        std::string cwd;
        std::string file;
        bool ok;
        std::string want;
    } rows[] = {
        {"relative", "/var/spool", "a.txt", true, "/var/spool/a.txt"},
        {"not normalised", "/var/spool", "./a", true, "/var/spool/./a"},
        {"in the root", "/", "a", true, "//a"},
        {"absolute as typed", "/var/spool", "/etc/../x", true, "/etc/../x"},
        {"absolute of 1023", "/var", "/" + std::string(1022, 'a'), true,
         "/" + std::string(1022, 'a')},
        {"absolute of 1024", "/var", "/" + std::string(1023, 'a'), false, ""},
        {"relative joined to 1023", "/var", std::string(1018, 'a'), true,
         "/var/" + std::string(1018, 'a')},
        {"relative joined to 1024", "/var", std::string(1019, 'a'), false, ""},
        {"long directory", "/" + std::string(1020, 'd'), "a", true,
         "/" + std::string(1020, 'd') + "/a"},
        {"directory too long", "/" + std::string(1021, 'd'), "a", false, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // Filled with 'x', so that an empty text can only come from join_path's own terminator.
        std::vector<char> path(path_size, 'x');
        EXPECT_EQ(join_path(path.data(), r.cwd.c_str(), r.file.c_str()), r.ok);
        EXPECT_EQ(std::string(path.data()), r.want);
    }
}

} // namespace
