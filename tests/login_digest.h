// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_TESTS_LOGIN_DIGEST_H
#define TCMD_TESTS_LOGIN_DIGEST_H

// The oracle for the login frames that the end-to-end tests receive: the
// digests of the passwords and greetings they use, computed apart from
// tcmd, and the checks of the frame around them. The test executables that
// include this are given TCMD_VERSION.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support.h"

// A password of len bytes: a, b, ..., z, a, b, ...
inline std::string letters(size_t len)
{
    std::string s(len, 'a');
    for (size_t i = 0; i < len; i++)
        s[i] = static_cast<char>('a' + i % 26);
    return s;
}

// The login digests of the passwords and greetings used, computed once
// apart from tcmd with python3's hmac module:
//   hmac.new(password, greeting[:10].ljust(10, b"\0"), hashlib.md5).hexdigest()
// The client's own HMAC is no oracle: a fault on both sides would not show.
struct known_digest {
    std::string password;
    std::string greeting; // its first ten bytes count, zeros behind fewer
    const char *hex;
};

inline const std::vector<known_digest> &known_digests()
{
    const std::string challenge = "challenge-bytes";
    static const std::vector<known_digest> known = {
        {"secret", challenge, "cd5636217f6784b9fc24e1468fe54282"},
        {"-x", challenge, "fa061ef8b6a08904a8fa72b5950948e8"},
        {"-x", "ts-noauthX", "e91cf01b7977f80304497146a7a960ff"},
        {"secret", "ts-noauthX", "3e51d25027dac0ae39a872548da713ec"},
        {"secret", "ts-noauth", "8eddfbb21c76e2775305eedb8c3b3402"},
        {"secret", "abc", "512991fdeaf2bdd73d93852e6f05420d"},
        {"secret", bytes("\0\x01\x02\xff\xfe\0\x80\x7f\n\r"), "7f6cc136f8eb47be4babadb4adf1198c"},
        {"-", challenge, "7c8710380db660f5f9fb51cda0bd1d42"},
        {"first", challenge, "20a62897d2b48dff1f80df855e501116"},
        {"typed secret", challenge, "c19f9efacf78d1519d9a71f1069aa87e"},
        {"Typed Secret", challenge, "554d3549d29724859ebb69da87a5bbe4"},
        {"typed s\xe9" "cret", challenge, "bf579be999ff3972707292bc3ee7c6c0"},
        {"file secret", challenge, "3e19f28f60b4102264be9a8f24bc3dc1"},
        {"pipe secret", challenge, "e5f5ba64be70080d85827232632885ea"},
        {"dos secret", challenge, "c85048f92e8566f8c267f45a5ce3c54c"},
        {std::string(80, 'k'), challenge, "88992577b0b367b144a3cfe96e6895de"},
        {std::string(1023, 'z'), challenge, "44d0ad6d5b1e225eef1aacd37f93921c"},
        {std::string(1023, 'y'), challenge, "bbff172933e11e5e010e59495a03f43f"},
        // Each side of the 64-byte block, where the key is used as it is
        // and where it is hashed first.
        {letters(1), challenge, "555d35a25c3b22bddb6e71bd126b5502"},
        {letters(63), challenge, "304bec45cc2701ed125d08099489c174"},
        {letters(64), challenge, "d82431841ea3f050adb8fad96d6bd4df"},
        {letters(65), challenge, "2cd7d26f413ef442ff326d095826d957"},
        {letters(200), challenge, "018197e7e311efcd8d9ff994f48514a8"},
    };
    return known;
}

// The digest the daemon expects, as 16 bytes, from the table above.
inline std::string expected_digest(const std::string &password, std::string greeting)
{
    greeting.resize(10, '\0');
    for (const known_digest &k : known_digests()) {
        std::string g = k.greeting;
        g.resize(10, '\0');
        if (k.password != password || g != greeting)
            continue;
        std::string d;
        for (size_t i = 0; i + 1 < std::strlen(k.hex); i += 2)
            d += static_cast<char>(std::stoi(std::string(k.hex + i, 2), nullptr, 16));
        return d;
    }
    ADD_FAILURE() << "no known digest for a password of " << password.size()
                  << " bytes: compute it as above and add it";
    return std::string(16, '?');
}

// The digest of a received login body, after checking the body's frame.
inline std::string login_digest(const std::string &body)
{
    EXPECT_EQ(body.size(), 31u);
    EXPECT_EQ(body.substr(0, 4), bytes("\0\0Tc"));
    EXPECT_EQ(body.substr(20), "tcmd-" TCMD_VERSION);
    return body.size() < 20 ? std::string(16, '?') : body.substr(4, 16);
}

#endif
