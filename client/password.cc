// SPDX-License-Identifier: BSD-2-Clause
#include "client/password.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "client/exit_status.h"
#include "client/password_file.h"
#include "client/prompt.h"
#include "digest/hmac.h"
#include "util/log.h"
#include "util/wipe.h"

int password_login(char *password, secret_file *file, const unsigned char *greeting,
                   size_t text_len, unsigned char digest[16])
{
    bool from_file = file != nullptr && file->fd >= 0;
    if (password == nullptr && !from_file) {
        write_log("can't connect: password required");
        return status_failed;
    }
    int32_t len = static_cast<int32_t>(text_len);
    if (!from_file && std::strcmp(password, "-") != 0) {
        hmac_md5_password(password, greeting, len, digest);
        wipe(password, std::strlen(password));
        return status_success;
    }
    // Read straight into this buffer: no copy is made that would need wiping.
    char typed[secret_max + 1];
    int status = status_failed;
    long n = from_file ? read_password_file(file, typed, sizeof typed)
                       : read_secret("password: ", typed, sizeof typed);
    if (n < 0) {
        if (!from_file) // the file's reader has said why
            write_log("getpass() error: %s", std::strerror(errno));
    } else if (n == 0) {
        write_log("can't connect: password required");
    } else {
        hmac_md5_password(typed, greeting, len, digest);
        status = status_success;
    }
    wipe(typed, sizeof typed);
    return status;
}
