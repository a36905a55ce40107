#include "tests/support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>

std::string frame_of(const std::string &body)
{
    std::string f;
    f += static_cast<char>(body.size() & 0xff);
    f += static_cast<char>((body.size() >> 8) & 0xff);
    return f + body;
}

std::string to_hex(const unsigned char *data, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; i++) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string to_hex(const std::string &data)
{
    return to_hex(reinterpret_cast<const unsigned char *>(data.data()), data.size());
}

int listen_on_free_port(unsigned *port, int type)
{
    int fd = socket(AF_INET, type, 0);
    if (fd < 0)
        return -1;
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    sockaddr *addr = reinterpret_cast<sockaddr *>(&sa);
    if (bind(fd, addr, sizeof sa) < 0 || (type == SOCK_STREAM && listen(fd, 16) < 0) ||
        getsockname(fd, addr, &len) < 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    *port = ntohs(sa.sin_port);
    return fd;
}
