// SPDX-License-Identifier: BSD-2-Clause
// A demonstration daemon: serves tcmd's control protocol on a loopback port
// with canned answers, one connection after another, until it is asked to
// stop (tcmd -q) or killed, or, with -e PID, once it is no longer the child
// of PID (a script that dies cannot leave it behind). It is a test and
// demo tool, not a mailer.

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "digest/cram.h"
#include "digest/hmac.h"
#include "peer/peer.h"

namespace {

void usage()
{
    std::fputs("usage: tcmd-demo-peer [-p port] [-w password] [-e pid] [-n entries]\n", stderr);
    std::exit(2);
}

// With a password (-w), each connection gets a fresh ten-byte challenge,
// and only a login with the right digest is let in. Connections are served
// one at a time, so one record of them is enough.
const char *password = nullptr;
std::string challenge;
bool logged_in = false;
peer *serving = nullptr; // stopped by the stop request

std::string fresh_challenge()
{
    stamp st;
    make_stamp(&st);
    challenge.assign(reinterpret_cast<const char *>(&st), sizeof st);
    logged_in = false;
    return challenge;
}

bool digest_matches(const std::string &login)
{
    if (login.size() < 20)
        return false;
    unsigned char want[16];
    hmac_md5_password(password, reinterpret_cast<const unsigned char *>(challenge.data()),
                      static_cast<int32_t>(challenge.size()), want);
    return std::memcmp(login.data() + 4, want, sizeof want) == 0;
}

// With -n, a queue of that many made-up entries instead, framed once as
// one stream, for measuring a long listing.
std::string listing;

std::string made_up_listing(unsigned long count)
{
    std::string s;
    for (unsigned long i = 0; i < count; i++) {
        std::string node = "2:" + std::to_string(5000 + i / 1000) + "/" + std::to_string(i % 1000);
        s += frame_of(reply_body(0, 0, "\x01" + texts({node, std::to_string(i * 7 % 100000), "1",
                                                          "0", "0"})));
    }
    return s + frame_of(reply_body(0, 0, std::string(1, '\0')));
}

// A small canned outbound queue: address, mail, files, tries, flags.
const char *const queue[][5] = {
    {"2:5020/1", "10240", "2", "0", "1"},
    {"2:5020/52.1", "0", "1", "3", "8"},
    {"1:234/567", "2048", "0", "1", "130"},
};

const char *request_name(char code)
{
    switch (code) {
    case 'A': return "poll";
    case 'B': return "file request";
    case 'D': return "attach";
    case 'E': return "node states";
    case 'F': return "reread config";
    case 'G': return "stop";
    case 'H': return "node information";
    case 'I': return "queue rescan";
    case 'J': return "kill outbound";
    case 'K': return "queue listing";
    case 'N': return "hang-up";
    default: return "unknown request";
    }
}

// Says on standard error what a request asked for, so that the demo shows
// what went over the wire: the request, then the payload's non-empty texts.
void tell(const std::string &request)
{
    std::string shown, text;
    for (size_t i = 3; i <= request.size(); i++) {
        unsigned char c = i < request.size() ? static_cast<unsigned char>(request[i]) : 0;
        if (c != 0) {
            text += c < 0x20 || c >= 0x7f ? '.' : static_cast<char>(c);
            continue;
        }
        if (!text.empty())
            shown += (shown.empty() ? ": " : ", ") + text;
        text.clear();
    }
    std::fprintf(stderr, "  [daemon got '%c', %s%s]\n", request[2], request_name(request[2]),
                 shown.c_str());
}

std::vector<std::string> answer(const std::string &request)
{
    if (request.size() < 3)
        return {};
    if (request[2] != 'T')
        tell(request);
    if (password != nullptr && request[2] == 'T') {
        logged_in = digest_matches(request);
        return {frame_of(logged_in ? reply_body(0, 0) : reply_body(0, 1, "bad password"))};
    }
    if (password != nullptr && !logged_in)
        return {frame_of(reply_body(0, 1, "not logged in"))};
    switch (request[2]) {
    case 'H': {
        const char *node = request.size() > 3 ? request.c_str() + 3 : "";
        return {frame_of(reply_body(0, 0,
                                    texts({node, "Demo Station", "Moscow", "Demo Sysop",
                                           "7-495-555-0100", "XA,V34,TBh", "33600"})))};
    }
    case 'K': {
        if (!listing.empty())
            return {listing};
        std::vector<std::string> replies;
        for (const auto &e : queue)
            replies.push_back(frame_of(reply_body(0, 0, "\x01" + texts({e[0], e[1], e[2], e[3], e[4]}))));
        replies.push_back(frame_of(reply_body(0, 0, std::string(1, '\0'))));
        return replies;
    }
    case 'G':
        serving->stop = true; // once this client has gone
        return {frame_of(reply_body(0, 0))};
    default: // login and every request that only makes the daemon act
        return {frame_of(reply_body(0, 0))};
    }
}

} // namespace

int main(int argc, char **argv)
{
    unsigned port = 0;
    // The starter's pid comes from the starter: one read here by getppid
    // would miss a starter killed before this process got so far.
    pid_t parent = 0;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc) {
            char *end = nullptr;
            unsigned long v = std::strtoul(argv[++i], &end, 10);
            if (*end != '\0' || v > 65535)
                usage();
            port = static_cast<unsigned>(v);
        } else if (std::strcmp(argv[i], "-w") == 0 && i + 1 < argc && argv[i + 1][0] != '\0') {
            password = argv[++i];
        } else if (std::strcmp(argv[i], "-e") == 0 && i + 1 < argc) {
            char *end = nullptr;
            long v = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || v <= 0 || v > 0x7fffffff)
                usage();
            parent = static_cast<pid_t>(v);
        } else if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc) {
            char *end = nullptr;
            unsigned long v = std::strtoul(argv[++i], &end, 10);
            if (*end != '\0' || v == 0 || v > 10000000)
                usage();
            listing = made_up_listing(v);
        } else {
            usage();
        }
    }
    peer p;
    serving = &p;
    if (password != nullptr) {
        srandom(static_cast<unsigned>(std::time(nullptr)) ^ static_cast<unsigned>(getpid()));
        p.greeting = fresh_challenge;
    } else {
        p.script = {greet(std::string("ts-noauth\0", 10))};
    }
    p.answer = answer;
    p.framed_answers = true;
    p.serve_forever = true;
    if (!start_peer(&p, port)) {
        // The port and the reason, so that a port another daemon holds is
        // told from one this user may not have.
        int why = errno;
        if (port == 0)
            std::fprintf(stderr, "tcmd-demo-peer: cannot listen on a free port of 127.0.0.1: %s\n",
                         std::strerror(why));
        else
            std::fprintf(stderr, "tcmd-demo-peer: cannot listen on 127.0.0.1 port %u: %s\n", port,
                         std::strerror(why));
        return 1;
    }
    std::printf("%u\n", p.port);
    std::fflush(stdout);
    if (parent != 0) {
        // The parent's end makes this process another's child: then stop
        // taking connections, as after a stop request.
        std::thread([parent, &p] {
            while (getppid() == parent)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            p.stop = true;
        }).detach();
    }
    p.thread.join();
    return 0;
}
