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

std::vector<std::string> answer(const std::string &request)
{
    if (request.size() < 3)
        return {};
    switch (request[2]) {
    case 'T': // login
        return {reply_body(0, 0)};
    default:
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
