#include "client/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "util/log.h"

namespace {

bool reported = false;

} // namespace

bool open_standard_descriptors()
{
    int null_fd = -1;
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        if (null_fd < 0)
            null_fd = open("/dev/null", O_RDWR); // the lowest free number: fd
        if (null_fd < 0)
            return false;
        if (null_fd != fd && dup2(null_fd, fd) < 0)
            return false;
    }
    if (null_fd > 2)
        close(null_fd);
    return true;
}

bool output_failed()
{
    if (!std::ferror(stdout))
        return false;
    // errno still holds the failed write's error: the check follows it.
    if (!reported)
        write_log("can't write output: %s", std::strerror(errno));
    reported = true;
    return true;
}

int finish_output(int status)
{
    std::fflush(stdout); // a failure sets the error indicator
    return output_failed() ? 1 : status;
}
