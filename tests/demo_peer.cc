// A demonstration daemon: serves tcmd's control protocol on a loopback port
// with canned answers, one connection after another, until killed. It is a
// test and demo tool, not a mailer.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/peer.h"

namespace {

void usage()
{
    std::fputs("usage: tcmd-demo-peer [-p port]\n", stderr);
    std::exit(2);
}

std::string texts(std::initializer_list<const char *> list)
{
    std::string s;
    for (const char *t : list)
        s += std::string(t) + '\0';
    return s;
}

// A small canned outbound queue: address, mail, files, tries, flags.
const char *const queue[][5] = {
    {"2:5020/1", "10240", "2", "0", "1"},
    {"2:5020/52.1", "0", "1", "3", "8"},
    {"1:234/567", "2048", "0", "1", "130"},
};

std::vector<std::string> answer(const std::string &request)
{
    if (request.size() < 3)
        return {};
    switch (request[2]) {
    case 'H': {
        const char *node = request.size() > 3 ? request.c_str() + 3 : "";
        return {reply_body(0, 0,
                           texts({node, "Demo Station", "Moscow", "Demo Sysop", "7-495-555-0100",
                                  "XA,V34,CM", "33600"}))};
    }
    case 'K': {
        std::vector<std::string> replies;
        for (const auto &e : queue)
            replies.push_back(reply_body(0, 0, "\x01" + texts({e[0], e[1], e[2], e[3], e[4]})));
        replies.push_back(reply_body(0, 0, std::string(1, '\0')));
        return replies;
    }
    default: // login and every request that only makes the daemon act
        return {reply_body(0, 0)};
    }
}

} // namespace

int main(int argc, char **argv)
{
    unsigned port = 0;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc)
            port = static_cast<unsigned>(std::atoi(argv[++i]));
        else
            usage();
    }
    peer p;
    p.script = {greet(std::string("ts-noauth\0", 10))};
    p.answer = answer;
    p.serve_forever = true;
    if (!start_peer(&p, port)) {
        std::fprintf(stderr, "tcmd-demo-peer: cannot listen on 127.0.0.1\n");
        return 1;
    }
    std::printf("%u\n", p.port);
    std::fflush(stdout);
    p.thread.join();
    return 0;
}
