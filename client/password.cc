// SPDX-License-Identifier: BSD-2-Clause
#include "client/password.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "client/exit_status.h"
#include "client/prompt.h"
#include "digest/hmac.h"
#include "util/log.h"
#include "util/wipe.h"

// Makes a login digest from the greeting, keyed with the settings' password or, when that is
// exactly "-", with one that read_secret reads. Both ways wipe the key once it is used; with a
// null password, a failed read or an empty answer, digest stays unwritten and the result is
// status_failed.
int password_login(char *password, const unsigned char *greeting, size_t text_len,
                   unsigned char digest[16])
{
    if (password == nullptr) {
        write_log("can't connect: password required");
        return status_failed;
    }
    int32_t len = static_cast<int32_t>(text_len);
    if (std::strcmp(password, "-") != 0) {
        hmac_md5_password(password, greeting, len, digest);
        wipe(password, std::strlen(password));
        return status_success;
    }
    // Read straight into this buffer: no copy is made that would need wiping.
    char typed[secret_max + 1];
    int status = status_failed;
    long n = read_secret("password: ", typed, sizeof typed);
    if (n < 0) {
        write_log("getpass() error: %s", std::strerror(errno));
    } else if (n == 0) {
        write_log("can't connect: password required");
    } else {
        hmac_md5_password(typed, greeting, len, digest);
        status = status_success;
    }
    // Reached after a failed or empty read too, so no way out leaves characters in the stack
    // buffer.
    wipe(typed, sizeof typed);
    return status;
}
