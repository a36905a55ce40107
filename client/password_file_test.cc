// SPDX-License-Identifier: BSD-2-Clause
#include "client/password_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

namespace {

TEST(password_file_test, judged_by_type_mode_and_owner)
{
    const uid_t user = 1000;
    const uid_t other = 1001;
    const mode_t file = S_IFREG;
    struct row {
        mode_t mode;
        uid_t owner;
        uid_t real_uid;
        std::string why; // empty: accepted
    } rows[] = {
        {file | 0600, user, user, ""},
        {file | 0400, user, user, ""},
        {file | 0640, user, user, ""},  // the group may read a user's file
        {file | 0700, user, user, ""},
        {file | 0601, user, user, ""},  // execute bits give no one the text
        {file | 0610, user, user, ""},
        {file | 0600, 0, user, ""},     // root's file, for any user
        {file | 06600, user, user, ""}, // set-id bits give no one the text either
        {file | 0644, user, user, "readable by others (mode 0644)"},
        {file | 0604, user, user, "readable by others (mode 0604)"},
        {file | 0602, user, user, "writable by others (mode 0602)"},
        {file | 0660, user, user, "writable by its group (mode 0660)"},
        {file | 0620, user, user, "writable by its group (mode 0620)"},
        {file | 0666, user, user, "readable by others (mode 0666)"},
        {file | 04644, user, user, "readable by others (mode 4644)"},
        {file | 0600, other, user, "owned by user 1001"},
        {file | 0600, 4294967294u, user, "owned by user 4294967294"},
        // Root's run: root's file alone, and not even its group reads it.
        {file | 0600, 0, 0, ""},
        {file | 0610, 0, 0, ""},
        {file | 0640, 0, 0, "readable by its group (mode 0640)"},
        {file | 0440, 0, 0, "readable by its group (mode 0440)"},
        {file | 0600, user, 0, "owned by user 1000"},
        {file | 0640, user, 0, "owned by user 1000"},
        // The mode speaks before the owner.
        {file | 0644, other, user, "readable by others (mode 0644)"},
        {S_IFDIR | 0700, user, user, "not a regular file"},
        {S_IFIFO | 0600, user, user, "not a regular file"},
        {S_IFCHR | 0666, 0, user, "not a regular file"},
        {S_IFLNK | 0777, user, user, "not a regular file"},
        {S_IFSOCK | 0600, user, user, "not a regular file"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << std::oct << r.mode << std::dec << " owner "
                                        << r.owner << " run by " << r.real_uid);
        file_fault fault = judge_password_file(r.mode, r.owner, r.real_uid);
        if (r.why.empty()) {
            EXPECT_EQ(fault, file_fault::none);
            continue;
        }
        char why[64];
        file_fault_text(fault, r.mode, r.owner, why, sizeof why);
        EXPECT_EQ(std::string(why), r.why);
    }
}

} // namespace
