// SPDX-License-Identifier: BSD-2-Clause
// The password login, end to end: the digest that answers a challenge
// greeting and the missing-password failures. The prompt that asks for the
// password has a file of its own.

#include <gtest/gtest.h>

#include "tests/harness.h"
#include "tests/login_digest.h"
#include "tests/support.h"

namespace {

const std::string challenge = "challenge-bytes";

// Greeting, login accepted, the rescan request accepted.
std::vector<peer_step> challenge_script(const std::string &greeting)
{
    return {greet(greeting), receive(), send_reply(0), receive(), send_reply(0)};
}

TEST(login_test, digest_is_hmac_md5_of_the_first_ten_greeting_bytes)
{
    const std::string long_password(80, 'k');
    struct row {
        const char *name;
        std::string greeting;
        std::vector<std::string> args;
        std::string password;
    } rows[] = {
        {"challenge", challenge, {"-w", "secret"}, "secret"},
        {"password in the option's word", challenge, {"-wsecret"}, "secret"},
        {"password beginning with a hyphen", challenge, {"-w", "-x"}, "-x"},
        {"ts-noauth without its zero byte", "ts-noauthX", {"-w", "secret"}, "secret"},
        {"nine-byte greeting", "ts-noauth", {"-w", "secret"}, "secret"},
        {"three-byte greeting", "abc", {"-w", "secret"}, "secret"},
        {"binary greeting", bytes("\0\x01\x02\xff\xfe\0\x80\x7f\n\r"), {"-w", "secret"}, "secret"},
        {"password longer than a block", challenge, {"-w", long_password}, long_password},
        {"password of 1 byte", challenge, {"-w", letters(1)}, letters(1)},
        {"password of 63 bytes", challenge, {"-w", letters(63)}, letters(63)},
        {"password of 64 bytes", challenge, {"-w", letters(64)}, letters(64)},
        {"password of 65 bytes", challenge, {"-w", letters(65)}, letters(65)},
        {"password of 200 bytes", challenge, {"-w", letters(200)}, letters(200)},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        peer p;
        p.script = challenge_script(r.greeting);
        std::vector<std::string> args = r.args;
        args.push_back("-Q");
        run_result res = run_against(&p, args);
        EXPECT_EQ(res.err, "");
        EXPECT_EQ(res.status, 0);
        ASSERT_EQ(p.received.size(), 2u);
        EXPECT_EQ(to_hex(login_digest(p.received[0])),
                  to_hex(expected_digest(r.password, r.greeting)));
    }
}

// Values computed with another HMAC implementation (Python's hmac module).
TEST(login_test, digest_matches_independent_values)
{
    struct row {
        std::string greeting;
        std::vector<std::string> args;
        const char *digest;
    } rows[] = {
        {challenge, {"-w", "secret", "-Q"}, "cd5636217f6784b9fc24e1468fe54282"},
        {"ts-noauthX", {"-w", "-x", "-Q"}, "e91cf01b7977f80304497146a7a960ff"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.digest);
        peer p;
        p.script = challenge_script(r.greeting);
        run_result res = run_against(&p, r.args);
        EXPECT_EQ(res.status, 0);
        ASSERT_EQ(p.received.size(), 2u);
        EXPECT_EQ(to_hex(login_digest(p.received[0])), r.digest);
    }
}

TEST(login_test, only_the_first_ten_greeting_bytes_count)
{
    auto digest_for = [](const std::string &greeting) {
        peer p;
        p.script = challenge_script(greeting);
        run_result res = run_against(&p, {"-w", "secret", "-Q"});
        EXPECT_EQ(res.status, 0);
        return p.received.empty() ? std::string() : login_digest(p.received[0]);
    };
    std::string first = digest_for("challenge-bytes");
    EXPECT_EQ(digest_for("challenge-BYTES and more"), first);
    EXPECT_EQ(digest_for("challenge-"), first);
    EXPECT_NE(digest_for("challengE-bytes"), first); // byte 9 does count
}

TEST(login_test, missing_password_ends_before_any_login)
{
    const std::vector<std::string> rows[] = {
        {"-Q"},
        {"-w", "", "-Q"},
        {"-Q", "-w", ""},
    };
    for (const std::vector<std::string> &args : rows) {
        SCOPED_TRACE(testing::PrintToString(args));
        peer p;
        p.script = challenge_script(challenge);
        run_result res = run_against(&p, args);
        EXPECT_EQ(res.err, "can't connect: password required.\n");
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(p.connections, 1);
        EXPECT_TRUE(p.received.empty());
    }
}

} // namespace
