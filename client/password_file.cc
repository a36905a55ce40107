// SPDX-License-Identifier: BSD-2-Clause
#include "client/password_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "client/line_reader.h"
#include "util/log.h"
#include "util/text.h"

file_fault judge_password_file(mode_t mode, uid_t owner, uid_t real_uid)
{
    if (!S_ISREG(mode))
        return file_fault::not_regular;
    if ((mode & S_IROTH) != 0)
        return file_fault::readable_by_others;
    if ((mode & S_IWOTH) != 0)
        return file_fault::writable_by_others;
    if ((mode & S_IWGRP) != 0)
        return file_fault::writable_by_group;
    if (owner != real_uid && owner != 0)
        return file_fault::not_owned;
    if (real_uid == 0 && (mode & S_IRGRP) != 0)
        return file_fault::readable_by_group;
    return file_fault::none;
}

void file_fault_text(file_fault fault, mode_t mode, uid_t owner, char *buf, size_t size)
{
    const char *what = nullptr;
    switch (fault) {
    case file_fault::none: what = "no fault"; break;
    case file_fault::not_regular: what = "not a regular file"; break;
    case file_fault::readable_by_others: what = "readable by others"; break;
    case file_fault::writable_by_others: what = "writable by others"; break;
    case file_fault::writable_by_group: what = "writable by its group"; break;
    case file_fault::readable_by_group: what = "readable by its group"; break;
    case file_fault::not_owned:
        std::snprintf(buf, size, "owned by user %lu", static_cast<unsigned long>(owner));
        return;
    }
    bool by_mode = fault != file_fault::none && fault != file_fault::not_regular;
    if (by_mode)
        std::snprintf(buf, size, "%s (mode %04o)", what, static_cast<unsigned>(mode & 07777));
    else
        std::snprintf(buf, size, "%s", what);
}

namespace {

// Prints the refusal: the path whole when the line holds it, else cut and
// marked "...", so that the reason always shows.
void refuse_file(const char *path, const char *why)
{
    const char before[] = "can't use password file ";
    const char after[] = "; nothing was sent";
    size_t len = std::strlen(path);
    size_t room = log_text_max - (sizeof before - 1) - std::strlen(": ") - std::strlen(why) -
                  (sizeof after - 1);
    char shown[log_text_max + 1];
    text_cut(shown, path, len, len <= room ? room : room - 3);
    write_log("%s%s: %s%s", before, shown, why, after);
}

} // namespace

password_file_status open_password_file(secret_file *f)
{
    // Non-blocking, so that a FIFO with no writer is refused rather than
    // waited on; no controlling terminal is taken from a terminal named.
    f->fd = open(f->path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (f->fd < 0) {
        refuse_file(f->path, std::strerror(errno));
        return password_file_status::refused;
    }
    // The descriptor's own status: a name looked at apart from the open
    // could be swapped for another file between the two.
    struct stat st;
    if (fstat(f->fd, &st) != 0) {
        refuse_file(f->path, std::strerror(errno));
        close_password_file(f);
        return password_file_status::refused;
    }
    file_fault fault = judge_password_file(st.st_mode, st.st_uid, getuid());
    if (fault == file_fault::none)
        return password_file_status::opened;
    char why[64];
    file_fault_text(fault, st.st_mode, st.st_uid, why, sizeof why);
    refuse_file(f->path, why);
    close_password_file(f);
    return password_file_status::refused;
}

long read_password_file(secret_file *f, char *buf, size_t size)
{
    long n = read_text_line(f->fd, buf, size);
    if (n < 0)
        refuse_file(f->path, std::strerror(errno));
    close_password_file(f);
    return n;
}

void close_password_file(secret_file *f)
{
    if (f->fd >= 0)
        close(f->fd);
    f->fd = -1;
}
