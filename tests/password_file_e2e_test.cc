// SPDX-License-Identifier: BSD-2-Clause
// The password read from a file, end to end: which files are refused
// before connecting and why, and the digest the daemon receives from the
// first line of one that is used.

#include <gtest/gtest.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tests/harness.h"
#include "tests/login_digest.h"
#include "tests/pty.h"
#include "tests/support.h"

namespace {

const std::string challenge = "challenge-bytes";

// Greeting, login accepted, the rescan request accepted.
std::vector<peer_step> challenge_script()
{
    return {greet(challenge), receive(), send_reply(0), receive(), send_reply(0)};
}

std::string refusal(const std::string &path, const std::string &why)
{
    return "can't use password file " + path + ": " + why + "; nothing was sent.\n";
}

// A directory for the files of one case, open to every user so that tcmd
// may run as another one.
struct file_dir {
    std::string dir;
    file_dir()
    {
        std::string tmpl = testing::TempDir();
        if (tmpl.empty() || tmpl.back() != '/')
            tmpl += '/';
        tmpl += "tcmd-pwfile-XXXXXX";
        std::vector<char> t(tmpl.begin(), tmpl.end());
        t.push_back('\0');
        if (mkdtemp(t.data()) == nullptr || chmod(t.data(), 0755) != 0)
            std::abort();
        dir = t.data();
    }
    ~file_dir()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    file_dir(const file_dir &) = delete;
    file_dir &operator=(const file_dir &) = delete;
    std::string path(const std::string &name) const { return dir + "/" + name; }
    // A file holding text, of mode, owner and group (-1: the maker's).
    void file(const std::string &name, const std::string &text, mode_t mode,
              uid_t owner = static_cast<uid_t>(-1), gid_t group = static_cast<gid_t>(-1)) const
    {
        std::string p = path(name);
        FILE *f = std::fopen(p.c_str(), "w");
        if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() ||
            std::fclose(f) != 0)
            std::abort();
        own(name, mode, owner, group);
    }
    void own(const std::string &name, mode_t mode, uid_t owner,
             gid_t group = static_cast<gid_t>(-1)) const
    {
        std::string p = path(name);
        bool give = owner != static_cast<uid_t>(-1) || group != static_cast<gid_t>(-1);
        if (chmod(p.c_str(), mode) != 0 || (give && chown(p.c_str(), owner, group) != 0))
            std::abort();
    }
};

// Who runs tcmd: an unprivileged user (this one, or "nobody" when the
// tests run as root), or root.
enum class who { user, root };

// A user id that no file here is made for, for "owned by another user".
constexpr uid_t stranger_uid = 12345;

// The run options that start tcmd as u in d, with *uid the user it runs
// as; false when that cannot be had here.
bool run_as(who u, const file_dir &d, run_options *opt, uid_t *uid)
{
    opt->cwd = d.dir;
    *uid = geteuid();
    if (u == who::root)
        return *uid == 0;
    if (*uid != 0)
        return true;
    const passwd *pw = getpwnam("nobody");
    if (pw == nullptr || pw->pw_uid == 0)
        return false;
    opt->uid = *uid = pw->pw_uid;
    opt->gid = pw->pw_gid;
    // A copy of the binary that user can run, wherever the build lies.
    opt->program = d.path("tcmd");
    opt->program_is_tcmd = true;
    std::filesystem::copy_file(tcmd_path, opt->program);
    return chmod(opt->program.c_str(), 0755) == 0;
}

enum class kind { file, directory, fifo, link_to_file, missing };
enum class owner { runner, root, stranger };

struct file_case {
    const char *name;
    who run_by;
    kind k;
    mode_t mode;
    owner owned_by;
    std::string text;
    std::string why;      // the refusal's reason; empty: the run goes on
    std::string password; // the digest's key; empty: "password required"
};

const std::vector<file_case> &file_cases()
{
    static const std::vector<file_case> cases = {
        {"0600", who::user, kind::file, 0600, owner::runner, "file secret\n", "", "file secret"},
        {"0400, no line end", who::user, kind::file, 0400, owner::runner, "file secret", "",
         "file secret"},
        {"0640", who::user, kind::file, 0640, owner::runner, "file secret\n", "", "file secret"},
        {"0601", who::user, kind::file, 0601, owner::runner, "file secret\n", "", "file secret"},
        // Root's file that the user's group may read.
        {"root's 0640", who::user, kind::file, 0640, owner::root, "file secret\n", "",
         "file secret"},
        {"0644", who::user, kind::file, 0644, owner::runner, "x\n", "readable by others (mode 0644)",
         ""},
        {"0604", who::user, kind::file, 0604, owner::runner, "x\n", "readable by others (mode 0604)",
         ""},
        {"0602", who::user, kind::file, 0602, owner::runner, "x\n", "writable by others (mode 0602)",
         ""},
        {"0660", who::user, kind::file, 0660, owner::runner, "x\n",
         "writable by its group (mode 0660)", ""},
        {"a directory", who::user, kind::directory, 0700, owner::runner, "", "not a regular file",
         ""},
        // Opened without waiting for a writer, or the run would hang here.
        {"a FIFO", who::user, kind::fifo, 0600, owner::runner, "", "not a regular file", ""},
        {"a link to a 0600 file", who::user, kind::link_to_file, 0600, owner::runner,
         "file secret\n", "", "file secret"},
        {"a link to a 0644 file", who::user, kind::link_to_file, 0644, owner::runner, "x\n",
         "readable by others (mode 0644)", ""},
        // Another user's file that the runner's group may read.
        {"owned by another user", who::user, kind::file, 0640, owner::stranger, "x\n",
         "owned by user " + std::to_string(stranger_uid), ""},
        {"unreadable", who::user, kind::file, 0200, owner::runner, "x\n", std::strerror(EACCES),
         ""},
        {"missing", who::user, kind::missing, 0, owner::runner, "", std::strerror(ENOENT), ""},
        {"empty", who::user, kind::file, 0600, owner::runner, "", "", ""},
        {"an empty first line", who::user, kind::file, 0600, owner::runner, "\nsecond\n", "", ""},
        {"the first line alone", who::user, kind::file, 0600, owner::runner, "first\nsecond\n", "",
         "first"},
        {"a NUL ends the line", who::user, kind::file, 0600, owner::runner, bytes("first\0more\n"),
         "", "first"},
        {"CR LF", who::user, kind::file, 0600, owner::runner, "dos secret\r\n", "", "dos secret"},
        {"1023 characters", who::user, kind::file, 0600, owner::runner,
         std::string(1023, 'z') + "\n", "", std::string(1023, 'z')},
        {"1024 characters", who::user, kind::file, 0600, owner::runner, std::string(1024, 'z'), "",
         std::string(1023, 'z')},
        // Root's run takes root's file alone, unread by its group too.
        {"root's run, 0600", who::root, kind::file, 0600, owner::root, "file secret\n", "",
         "file secret"},
        {"root's run, 0640", who::root, kind::file, 0640, owner::root, "x\n",
         "readable by its group (mode 0640)", ""},
        {"root's run, another user's file", who::root, kind::file, 0600, owner::stranger, "x\n",
         "owned by user " + std::to_string(stranger_uid), ""},
    };
    return cases;
}

// Runs tcmd --password-file against a challenge for each case that u runs.
void check_cases(who u)
{
    for (const file_case &c : file_cases()) {
        if (c.run_by != u)
            continue;
        SCOPED_TRACE(c.name);
        file_dir d;
        run_options opt;
        uid_t uid;
        if (!run_as(u, d, &opt, &uid)) {
            ADD_FAILURE() << "no user to run as";
            return;
        }
        uid_t file_owner = c.owned_by == owner::root       ? 0
                           : c.owned_by == owner::stranger ? stranger_uid
                                                           : uid;
        if (file_owner != geteuid() && geteuid() != 0)
            continue; // only root gives a file away
        // The runner's group, for a file of another that the runner may read.
        gid_t group = opt.uid != 0 ? opt.gid : static_cast<gid_t>(-1);
        std::string name = "password";
        switch (c.k) {
        case kind::file: d.file(name, c.text, c.mode, file_owner, group); break;
        case kind::directory:
            ASSERT_EQ(mkdir(d.path(name).c_str(), c.mode), 0);
            d.own(name, c.mode, file_owner);
            break;
        case kind::fifo:
            ASSERT_EQ(mkfifo(d.path(name).c_str(), c.mode), 0);
            d.own(name, c.mode, file_owner);
            break;
        case kind::link_to_file:
            d.file("target", c.text, c.mode, file_owner);
            ASSERT_EQ(symlink("target", d.path(name).c_str()), 0);
            break;
        case kind::missing: break;
        }
        peer p;
        p.script = challenge_script();
        run_result res = run_against(&p, {"--password-file", name, "-Q"}, opt);
        EXPECT_EQ(res.out, "");
        if (!c.why.empty()) {
            EXPECT_EQ(res.err, refusal(name, c.why));
            EXPECT_EQ(res.status, 1);
            EXPECT_EQ(p.connections, 0);
        } else if (c.password.empty()) {
            EXPECT_EQ(res.err, "can't connect: password required.\n");
            EXPECT_EQ(res.status, 1);
            EXPECT_EQ(p.connections, 1);
            EXPECT_TRUE(p.received.empty());
        } else {
            EXPECT_EQ(res.err, "");
            EXPECT_EQ(res.status, 0);
            ASSERT_EQ(p.received.size(), 2u);
            EXPECT_EQ(to_hex(login_digest(p.received[0])),
                      to_hex(expected_digest(c.password, challenge)));
        }
    }
}

TEST(password_file_e2e_test, files_a_user_may_use)
{
    check_cases(who::user);
}

TEST(password_file_e2e_test, files_root_may_use)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root's run can be tried";
    check_cases(who::root);
}

TEST(password_file_e2e_test, terminal_is_no_password_file)
{
    pty t;
    ASSERT_TRUE(open_pty(&t));
    struct row {
        const char *name;
        int terminal_fd; // the controlling terminal; closed_fd: none
        std::string why;
    } rows[] = {
        {"the controlling terminal", t.slave, "not a regular file"},
        {"no controlling terminal", closed_fd, std::strerror(ENXIO)},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        peer p;
        p.script = challenge_script();
        run_options opt;
        opt.new_session = true;
        opt.stdin_fd = t.slave;
        opt.terminal_fd = r.terminal_fd;
        run_result res = run_against(&p, {"--password-file", "/dev/tty", "-Q"}, opt);
        EXPECT_EQ(res.err, refusal("/dev/tty", r.why));
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(p.connections, 0);
    }
    close_pty(&t);
}

TEST(password_file_e2e_test, no_password_greeting_leaves_the_file_unread)
{
    // The file's first line is no password: were it read, the login would
    // carry its digest instead of zeros.
    file_dir d;
    d.file("password", "file secret\n", 0600);
    peer p;
    p.script = login_then({receive(), send_reply(0)});
    run_result res = run_against(&p, {"--password-file", d.path("password"), "-Q"});
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(res.status, 0);
    ASSERT_EQ(p.received.size(), 2u);
    EXPECT_EQ(login_digest(p.received[0]), std::string(16, '\0'));

    // A refused file is refused whatever the daemon would have asked.
    d.file("open", "file secret\n", 0644);
    peer p2;
    p2.script = login_then({receive(), send_reply(0)});
    res = run_against(&p2, {"--password-file", d.path("open"), "-Q"});
    EXPECT_EQ(res.err, refusal(d.path("open"), "readable by others (mode 0644)"));
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(p2.connections, 0);
}

TEST(password_file_e2e_test, long_path_is_cut_before_the_reason)
{
    // Too long a name for the system, so that it is missing; the line
    // holds 510 characters before its full stop.
    const std::string why = std::strerror(ENAMETOOLONG);
    const size_t room = 510 - std::strlen("can't use password file : ") - why.size() -
                        std::strlen("; nothing was sent");
    struct row {
        const char *name;
        std::string path;
        std::string shown;
    } rows[] = {
        {"ASCII", std::string(600, 'n'), std::string(room - 3, 'n') + "..."},
        // Two bytes a character: the cut never splits one.
        {"UTF-8", [] {
             std::string s;
             for (int i = 0; i < 300; i++)
                 s += "\xd0\xb6";
             return s;
         }(),
         [room] {
             std::string s;
             for (size_t i = 0; i < (room - 3) / 2; i++)
                 s += "\xd0\xb6";
             return s + "...";
         }()},
        {"whole when it fits", std::string(300, 'n'), std::string(300, 'n')},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        peer p;
        p.script = challenge_script();
        run_result res = run_against(&p, {"--password-file", r.path, "-Q"});
        EXPECT_EQ(res.err, refusal(r.shown, why));
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(p.connections, 0);
    }
}

} // namespace
