// SPDX-License-Identifier: BSD-2-Clause
#include "client/password.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "client/prompt.h"
#include "digest/hmac.h"
#include "util/log.h"
#include "util/wipe.h"

int password_login(char *password, const unsigned char *greeting, size_t text_len,
                   unsigned char digest[16])
{
    if (password == nullptr) {
        write_log("can't connect: password required");
        return 1;
    }
    int32_t len = static_cast<int32_t>(text_len);
    if (std::strcmp(password, "-") != 0) {
        hmac_md5_password(password, greeting, len, digest);
        wipe(password, std::strlen(password));
        return 0;
    }
    // Read straight into this buffer: no copy is made that would need wiping.
    char typed[secret_max + 1];
    int status = 1;
    long n = read_secret("password: ", typed, sizeof typed);
    if (n < 0) {
        write_log("getpass() error: %s", std::strerror(errno));
    } else if (n == 0) {
        write_log("can't connect: password required");
    } else {
        hmac_md5_password(typed, greeting, len, digest);
        status = 0;
    }
    wipe(typed, sizeof typed);
    return status;
}
