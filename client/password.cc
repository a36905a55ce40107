#include "client/password.h"

#include "client/options.h"
#include "util/log.h"

int password_login(const settings &s, const unsigned char *greeting, size_t text_len,
                   unsigned char digest[16])
{
    (void)s;
    (void)greeting;
    (void)text_len;
    (void)digest;
    write_log("can't connect: password required");
    return 1;
}
