// SPDX-License-Identifier: BSD-2-Clause
// What a run leaves of its password where others could read it: the
// process list, and the process's own memory while it waits for the
// daemon's reply (what a core dump taken then would hold). These tests read
// the child's memory through /proc, so they do not run under valgrind, whose
// own copy of argv holds the password.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/harness.h"
#include "tests/pty.h"
#include "tests/support.h"

namespace {

const std::string challenge = "challenge-bytes";
const std::string noauth = bytes("ts-noauth\0");

// Longer than the 16 bytes the allocator writes into a freed block, so that
// a copy freed without a wipe still shows. No '6' or '\\': the digest's pads
// (the key XOR 0x36 and 0x5c) then hold no zero byte.
const std::string secret_a = "correct-horse-battery-staple-Aardvark";
const std::string secret_b = "purple-monkey-dishwasher-Zebra-Xylophone";
// Longer than the 64-byte block: HMAC's real key is then its MD5,
// 0b40d7e87453c64db03fe79a318729ec (python3's hashlib.md5, and
// openssl dgst -md5), which must not be left behind either.
const std::string secret_long = secret_a + "+" + secret_b;

std::string from_hex(const char *hex)
{
    std::string out;
    for (size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2)
        out += static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16));
    return out;
}

const std::string secret_long_key = from_hex("0b40d7e87453c64db03fe79a318729ec");

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The process's writable memory: heap, stack, the data of the program and
// its libraries. Mappings larger than 64 MB are left out: they are the
// sanitizers' shadow memory and reservations, never a home of the password.
std::string writable_memory(pid_t pid)
{
    const std::string dir = "/proc/" + std::to_string(pid);
    std::ifstream maps(dir + "/maps");
    int fd = open((dir + "/mem").c_str(), O_RDONLY);
    std::string all;
    std::string line;
    while (fd >= 0 && std::getline(maps, line)) {
        // "start-end perms ...", the addresses in hex.
        char *rest = nullptr;
        unsigned long long start = std::strtoull(line.c_str(), &rest, 16);
        if (*rest != '-')
            continue;
        unsigned long long end = std::strtoull(rest + 1, &rest, 16);
        if (*rest != ' ' || std::strlen(rest) < 5)
            continue;
        const char *perms = rest + 1;
        if (perms[0] != 'r' || perms[1] != 'w' || end - start > (64ull << 20))
            continue;
        std::string region(static_cast<size_t>(end - start), '\0');
        for (size_t done = 0; done < region.size();) {
            ssize_t n = pread(fd, &region[done], region.size() - done,
                              static_cast<off_t>(start + done));
            if (n <= 0)
                done += 4096; // a page that cannot be read stays zero
            else
                done += static_cast<size_t>(n);
        }
        all += region;
        all += '\0';
    }
    if (fd >= 0)
        close(fd);
    return all;
}

// Unoptimised, the MD5 compression keeps the words of the last block it
// hashed on its stack, which after an HMAC are the outer pad; optimised,
// they live in registers. Wiping them would cost a third of a short hash.
#ifdef __OPTIMIZE__
constexpr bool pads_checked = true;
#else
constexpr bool pads_checked = false;
#endif

std::string xor_all(std::string s, unsigned char with)
{
    for (char &c : s)
        c = static_cast<char>(static_cast<unsigned char>(c) ^ with);
    return s;
}

// Where memory holds part of secret beyond its first 16 bytes, or of the
// digest's pads made from it; "" when nowhere. Twelve bytes of it are
// enough to tell: a copy later partly overwritten still shows.
std::string trace_of(const std::string &memory, const std::string &secret)
{
    struct form {
        const char *what;
        std::string bytes;
    };
    std::vector<form> forms = {{"the password", secret}};
    if (pads_checked) {
        forms.push_back({"the inner pad", xor_all(secret, 0x36)});
        forms.push_back({"the outer pad", xor_all(secret, 0x5c)});
    }
    for (const form &f : forms)
        for (size_t at = 16; at + 12 <= f.bytes.size(); at++)
            if (memory.find(f.bytes.substr(at, 12)) != std::string::npos)
                return std::string(f.what) + " from byte " + std::to_string(at);
    return "";
}

// Where memory holds 12 bytes of the 16-byte key HMAC used for a long
// password, or of the pads made from it; "" when nowhere.
std::string trace_of_key(const std::string &memory, const std::string &key)
{
    struct form {
        const char *what;
        std::string bytes;
    };
    std::vector<form> forms = {{"the password's MD5", key}};
    if (pads_checked) {
        forms.push_back({"the inner pad of its MD5", xor_all(key, 0x36)});
        forms.push_back({"the outer pad of its MD5", xor_all(key, 0x5c)});
    }
    for (const form &f : forms)
        for (size_t at = 0; at + 12 <= f.bytes.size(); at++)
            if (memory.find(f.bytes.substr(at, 12)) != std::string::npos)
                return std::string(f.what) + " from byte " + std::to_string(at);
    return "";
}

// A run stopped in the wait for the login's reply.
struct waiting_run {
    std::string memory; // read during the wait
    std::string login;  // the login the peer received; empty when none came
    std::string screen; // what the terminal showed, when there was one
};

// Runs tcmd with args against a peer that sends greeting and then never
// answers; with keys, on a pseudo-terminal that types them at the prompt;
// else with input, when given, in a file as its standard input. Once the
// login has come, reads tcmd's memory and kills it.
waiting_run run_until_reply_wait(const std::string &greeting, const std::vector<std::string> &args,
                                 const std::string &keys = "", const std::string &input = "")
{
    waiting_run w;
    peer p;
    p.script = {greet(greeting)};
    std::atomic<bool> came{false};
    p.answer = [&](const std::string &body) {
        if (!came) {
            w.login = body;
            came = true;
        }
        return std::vector<std::string>();
    };
    pty tty;
    if (!start_peer(&p) || (!keys.empty() && !open_pty(&tty))) {
        ADD_FAILURE() << "no port or no pseudo-terminal";
        return w;
    }
    std::vector<std::string> full = {"-a", "127.0.0.1", "-P", std::to_string(p.port)};
    full.insert(full.end(), args.begin(), args.end());
    run_options opt;
    if (!keys.empty()) {
        opt.stdin_fd = tty.slave;
        opt.new_session = true;
    } else if (!input.empty()) {
        char path[] = "/tmp/tcmd-password-XXXXXX";
        opt.stdin_fd = mkstemp(path);
        unlink(path);
        if (opt.stdin_fd < 0 ||
            write(opt.stdin_fd, input.data(), input.size()) != (ssize_t)input.size() ||
            lseek(opt.stdin_fd, 0, SEEK_SET) != 0)
            ADD_FAILURE() << "no password file";
    }
    child c = spawn_tcmd(full, &p, opt);
    if (keys.empty() && opt.stdin_fd >= 0)
        close(opt.stdin_fd);
    if (!keys.empty()) {
        EXPECT_TRUE(wait_for_text(tty, "password: ", &w.screen, 20000)) << w.screen;
        type_keys(tty, keys);
    }
    for (int i = 0; i < 2000 && !came; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (came)
        w.memory = writable_memory(c.pid);
    else
        w.login.clear();
    kill(c.pid, SIGKILL);
    finish_tcmd(c);
    finish_peer(&p);
    close_pty(&tty);
    return w;
}

// The digest the daemon expects for the challenge greeting, as computed
// once apart from tcmd with python3:
//   hmac.new(password, b"challenge-", hashlib.md5).hexdigest()
std::string expected_digest(const std::string &password, const std::string &greeting)
{
    const struct {
        std::string password;
        const char *hex;
    } known[] = {
        {secret_a, "07e345e7e1ad1563564d95b70b85c5d5"},
        {secret_long, "0065d291e2dde1b97136632b126b18e3"},
        {"hunter-two", "8522f4b9b0dc50d5092e5ff1e2ddc8e1"},
    };
    EXPECT_EQ(greeting, challenge);
    for (const auto &k : known)
        if (k.password == password)
            return from_hex(k.hex);
    ADD_FAILURE() << "no known digest for this password";
    return std::string(16, '?');
}

bool can_read_memory()
{
    return access("/proc/self/mem", R_OK) == 0;
}

TEST(secret_memory_test, no_copy_is_left_while_the_reply_is_awaited)
{
    if (!can_read_memory())
        GTEST_SKIP() << "no /proc";
    struct row {
        const char *name;
        std::string greeting;
        std::vector<std::string> args;
        std::string keys;     // typed at the prompt
        std::string password; // the one the login used; empty: none
        std::string input;    // standard input, a file
    } rows[] = {
        {"given password", challenge, {"-w", secret_a, "-Q"}, "", secret_a, ""},
        {"replaced password", challenge, {"-w", secret_b, "-w", secret_a, "-Q"}, "", secret_a, ""},
        {"typed password", challenge, {"-w", "-", "-Q"}, secret_a + "\n", secret_a, ""},
        {"password from a file", challenge, {"-w", "-", "-Q"}, "", secret_a, secret_a + "\r\n"},
        {"given long password", challenge, {"-w", secret_long, "-Q"}, "", secret_long, ""},
        {"typed long password", challenge, {"-w", "-", "-Q"}, secret_long + "\n", secret_long, ""},
        {"password not needed", noauth, {"-w", secret_a, "-Q"}, "", "", ""},
        {"replaced password not needed", noauth, {"-w", secret_b, "-w", secret_a, "-Q"}, "", "",
         ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        waiting_run w = run_until_reply_wait(r.greeting, r.args, r.keys, r.input);
        ASSERT_EQ(w.login.size(), 31u) << "no login came";
        std::string digest = w.login.substr(4, 16);
        EXPECT_EQ(to_hex(digest), r.password.empty()
                                      ? to_hex(std::string(16, '\0'))
                                      : to_hex(expected_digest(r.password, r.greeting)));
        // The login is still in the message buffer: the scan sees the
        // program's data.
        ASSERT_NE(w.memory.find(w.login), std::string::npos);
        EXPECT_EQ(trace_of(w.memory, secret_a), "");
        EXPECT_EQ(trace_of(w.memory, secret_b), "");
        EXPECT_EQ(trace_of_key(w.memory, secret_long_key), "");
    }
}

// A signal that dumps core at the prompt: the characters already read are
// wiped before the signal takes its course, so the core holds none.
TEST(secret_memory_test, core_dumped_at_the_prompt_holds_no_typed_characters)
{
    for (int sig : {SIGQUIT, SIGABRT}) {
        SCOPED_TRACE(strsignal(sig));
        char dir[] = "/tmp/tcmd-core-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        peer p;
        p.script = {greet(challenge)};
        pty tty;
        ASSERT_TRUE(open_pty(&tty));
        ASSERT_TRUE(start_peer(&p));
        run_options opt;
        opt.stdin_fd = tty.slave;
        opt.new_session = true;
        opt.cwd = dir;
        rlimit old_limit, core_limit = {RLIM_INFINITY, RLIM_INFINITY};
        getrlimit(RLIMIT_CORE, &old_limit);
        core_limit.rlim_max = old_limit.rlim_max;
        core_limit.rlim_cur = old_limit.rlim_max;
        setrlimit(RLIMIT_CORE, &core_limit);
        child c = spawn_tcmd({"-a", "127.0.0.1", "-P", std::to_string(p.port), "-w", "-", "-Q"},
                             &p, opt);
        setrlimit(RLIMIT_CORE, &old_limit);
        std::string screen;
        EXPECT_TRUE(wait_for_text(tty, "password: ", &screen, 20000)) << screen;
        // End of input without a line end hands over what was typed; the
        // prompt reads it and waits for more.
        type_keys(tty, secret_a + "\x04");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(c.pid, sig);
        run_result res = finish_tcmd(c);
        EXPECT_EQ(res.status, -1);
        EXPECT_TRUE(echo_on(tty));
        finish_peer(&p);
        close_pty(&tty);

        std::string core_path;
        for (const std::string &name : {std::string("core"), "core." + std::to_string(c.pid)})
            if (access((std::string(dir) + "/" + name).c_str(), R_OK) == 0)
                core_path = std::string(dir) + "/" + name;
        std::string core = core_path.empty() ? "" : read_file(core_path);
        if (!core_path.empty())
            unlink(core_path.c_str());
        rmdir(dir);
        if (core.empty())
            GTEST_SKIP() << "no core dump written here";
        ASSERT_NE(core.find(challenge), std::string::npos); // the greeting received
        EXPECT_EQ(trace_of(core, secret_a), "");
    }
}

// A stop that cannot be caught (SIGSTOP) leaves what was typed where the
// prompt keeps it; continued, the prompt asks again, and by then what was
// typed before the stop is gone from memory.
TEST(secret_memory_test, typed_before_an_uncaught_stop_is_wiped_when_asked_again)
{
    if (!can_read_memory())
        GTEST_SKIP() << "no /proc";
    peer p;
    p.script = {greet(challenge)};
    pty tty;
    ASSERT_TRUE(open_pty(&tty));
    ASSERT_TRUE(start_peer(&p));
    run_options opt;
    opt.stdin_fd = tty.slave;
    opt.new_session = true;
    child c = spawn_tcmd({"-a", "127.0.0.1", "-P", std::to_string(p.port), "-w", "-", "-Q"}, &p,
                         opt);
    std::string screen;
    EXPECT_TRUE(wait_for_text(tty, "password: ", &screen, 20000)) << screen;
    type_keys(tty, secret_a + "\x04"); // handed over without a line end
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(c.pid, SIGSTOP);
    kill(c.pid, SIGCONT);
    std::string again;
    EXPECT_TRUE(wait_for_text(tty, "password: ", &again, 20000)) << again;
    std::string memory = writable_memory(c.pid);
    kill(c.pid, SIGKILL);
    finish_tcmd(c);
    finish_peer(&p);
    close_pty(&tty);
    ASSERT_NE(memory.find(challenge), std::string::npos); // the greeting received
    EXPECT_EQ(trace_of(memory, secret_a), "");
}

// Before the greeting has come the login has not begun: what the option
// scan left of a -w password (its copy, the one it replaced, the words it
// read) must be gone already, for a daemon may be slow to greet.
TEST(secret_memory_test, no_copy_is_left_while_the_greeting_is_awaited)
{
    if (!can_read_memory())
        GTEST_SKIP() << "no /proc";
    const std::vector<std::string> rows[] = {
        {"-w", secret_a, "-Q"},
        {"-w" + secret_a, "-Q"},
        {"-w", secret_b, "-w", secret_a, "-Q"},
    };
    for (const std::vector<std::string> &words : rows) {
        SCOPED_TRACE(words[1]);
        peer p;
        p.script = {stall(30000), greet(challenge), receive(), send_reply(0), receive(),
                    send_reply(0)};
        ASSERT_TRUE(start_peer(&p));
        std::vector<std::string> args = {"-a", "127.0.0.1", "-P", std::to_string(p.port)};
        args.insert(args.end(), words.begin(), words.end());
        child c = spawn_tcmd(args, &p);
        for (int i = 0; i < 1000 && p.connections == 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Connected; asleep in the greeting's receive once its state says so.
        const std::string stat_path = "/proc/" + std::to_string(c.pid) + "/stat";
        for (int i = 0; i < 1000; i++) {
            std::string stat = read_file(stat_path);
            size_t paren = stat.rfind(')');
            if (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'S')
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::string memory = writable_memory(c.pid);
        p.stop = true; // ends the stall: the greeting goes out
        run_result res = finish_tcmd(c);
        finish_peer(&p);

        // One copy is kept for the login, the settings' own: no twelve
        // bytes of the password show anywhere else.
        auto copies = [&memory](const std::string &secret) {
            int most = 0;
            for (size_t from = 0; from + 12 <= secret.size(); from++) {
                const std::string piece = secret.substr(from, 12);
                int n = 0;
                for (size_t at = memory.find(piece); at != std::string::npos;
                     at = memory.find(piece, at + 1))
                    n++;
                most = n > most ? n : most;
            }
            return most;
        };
        ASSERT_FALSE(memory.empty());
        EXPECT_EQ(copies(secret_a), 1);
        EXPECT_EQ(copies(secret_b), 0);
        EXPECT_EQ(res.status, 0);
        ASSERT_EQ(p.received.size(), 2u);
        EXPECT_EQ(p.received[0].substr(4, 16), expected_digest(secret_a, challenge));
    }
}

TEST(secret_argv_test, password_is_gone_from_the_process_list)
{
    if (access("/proc/self/cmdline", R_OK) != 0)
        GTEST_SKIP() << "no /proc";
    const std::string password = "hunter-two";
    const std::vector<std::string> rows[] = {{"-w", password}, {"-w" + password}};
    for (const std::vector<std::string> &words : rows) {
        SCOPED_TRACE(words.back());
        peer p;
        // The peer holds its greeting back: tcmd waits for the daemon.
        p.script = {stall(30000), greet(challenge), receive(), send_reply(0), receive(),
                    send_reply(0)};
        ASSERT_TRUE(start_peer(&p));
        std::vector<std::string> args = {"-a", "127.0.0.1", "-P", std::to_string(p.port)};
        args.insert(args.end(), words.begin(), words.end());
        args.push_back("-Q");
        child c = spawn_tcmd(args, &p);
        for (int i = 0; i < 1000 && p.connections == 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::string cmdline = read_file("/proc/" + std::to_string(c.pid) + "/cmdline");
        p.stop = true; // ends the stall: the greeting goes out
        run_result res = finish_tcmd(c);
        finish_peer(&p);

        // Every word as it was, but the password's characters are zeros.
        std::string expected = std::string(tcmd_path) + '\0';
        for (const std::string &a : args)
            expected += a + '\0';
        size_t at = expected.find(password);
        ASSERT_NE(at, std::string::npos);
        expected.replace(at, password.size(), std::string(password.size(), '\0'));
        EXPECT_EQ(cmdline, expected);
        EXPECT_EQ(cmdline.find(password.substr(1)), std::string::npos);

        EXPECT_EQ(res.status, 0);
        ASSERT_EQ(p.received.size(), 2u);
        EXPECT_EQ(p.received[0].size(), 31u);
        EXPECT_EQ(p.received[0].substr(4, 16), expected_digest(password, challenge));
    }
}

// Under every program name: the argument strings lie wherever the kernel
// puts them, after argv[0], so its length moves the password against the
// blocks that vector string code loads. Names of 1 to 32 characters take
// it through every place in a 32-byte block; "tcmd" comes as a shell finds
// it through PATH.

// Twelve characters: a common length. Six of them in a row are enough to
// tell a part of it; nothing else in the run holds such a run of them.
const std::string short_secret = "Qz7-Kx9_Wm3p";

// Where memory holds six bytes in a row of secret, from any byte on; "" when
// nowhere.
std::string piece_of(const std::string &memory, const std::string &secret)
{
    for (size_t at = 0; at + 6 <= secret.size(); at++) {
        size_t found = memory.find(secret.substr(at, 6));
        if (found != std::string::npos)
            return "bytes " + std::to_string(at) + " to " + std::to_string(at + 5) +
                   " at offset " + std::to_string(found);
    }
    return "";
}

enum class given { by_argument, by_file };
enum class stalled { login_reply, request_reply };

// One run of tcmd under a name of its own, in a folder of its own (where a
// core it dumps lands), against a peer of its own that holds back a reply.
struct named_run {
    std::string name; // argv[0]
    std::string dir;
    peer p;
    std::atomic<int> frames{0};
    std::string login;
    std::string awaited; // the frame whose reply the peer holds back
    child c;
};

// The state letter of /proc/PID/stat: 'S' while the process sleeps in a
// call that a signal may end, as in its wait for the reply.
char process_state(pid_t pid)
{
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

// The strings of argv and the environment lie at the top of the new
// stack, in that order below the path run and a null pointer, the top on a
// page boundary. Returns a path to name in the working folder, "./" and
// as many more slashes as put argv[0] on a 32-byte boundary when tcmd
// starts with argv name, args and this process's environment: its length
// alone then moves the password through every place in a block.
std::string path_to_align(const std::string &name, const std::vector<std::string> &args)
{
    size_t above = sizeof(void *) + name.size() + 1;
    for (const std::string &a : args)
        above += a.size() + 1;
    for (char **e = environ; *e != nullptr; e++)
        above += std::strlen(*e) + 1;
    size_t path_len = name.size() + 2; // "./" name
    size_t extra = (32 - (above + path_len + 1) % 32) % 32;
    return "./" + std::string(extra, '/') + name;
}

// Where argv's strings start in pid's memory (/proc/PID/stat's arg_start).
unsigned long long argv_start(pid_t pid)
{
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t at = stat.rfind(')');
    if (at == std::string::npos)
        return 0;
    // The fields after the name, from the state (the third) on; arg_start
    // is the 48th.
    std::istringstream fields(stat.substr(at + 2));
    std::string field;
    for (int i = 3; i <= 48 && fields >> field; i++)
        if (i == 48)
            return std::stoull(field);
    return 0;
}

// Starts 33 runs of tcmd -Q at once: argv[0] of every length from 1 to 32,
// then "tcmd" through PATH; the password given as how says, the peer
// holding back the reply that at says. Returns once each run waits for it
// (failing the case for those that never do), the runs still waiting.
std::vector<std::unique_ptr<named_run>> start_named_runs(const std::string &top, given how,
                                                         stalled at)
{
    std::string secret_path = top + "/secret";
    int fd = open(secret_path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    std::string line = short_secret + "\n";
    EXPECT_TRUE(fd >= 0 && write(fd, line.data(), line.size()) == (ssize_t)line.size());
    if (fd >= 0)
        close(fd);
    std::vector<std::string> secret_args = how == given::by_argument
                                               ? std::vector<std::string>{"-w", short_secret}
                                               : std::vector<std::string>{"--password-file",
                                                                          secret_path};
    std::vector<std::unique_ptr<named_run>> runs;
    for (size_t n = 1; n <= 33; n++) {
        auto r = std::make_unique<named_run>();
        r->dir = top + "/" + std::to_string(n);
        r->name = n <= 32 ? std::string(n, 't') : "tcmd";
        std::string bin = n <= 32 ? r->dir : r->dir + "/bin";
        if (mkdir(r->dir.c_str(), 0700) != 0 || (bin != r->dir && mkdir(bin.c_str(), 0700) != 0) ||
            symlink(tcmd_path, (bin + "/" + r->name).c_str()) != 0) {
            ADD_FAILURE() << "no folder for " << r->name;
            break;
        }
        named_run *raw = r.get();
        r->p.script = {greet(challenge)};
        r->p.answer = [raw, at](const std::string &body) {
            // Counted once kept, so that a count seen tells the frame is there.
            int k = raw->frames + 1;
            if (k == 1)
                raw->login = body;
            if (k == (at == stalled::login_reply ? 1 : 2))
                raw->awaited = body;
            raw->frames = k;
            if (k == 1 && at == stalled::request_reply)
                return std::vector<std::string>{reply_body(0, 0)};
            return std::vector<std::string>();
        };
        if (!start_peer(&r->p)) {
            ADD_FAILURE() << "no port";
            break;
        }
        // The password first, right after argv[0]: within the block that
        // holds argv[0]'s end, for most lengths.
        // The password first, right after argv[0].
        std::vector<std::string> args = secret_args;
        for (const std::string &a : {std::string("-a"), std::string("127.0.0.1"), std::string("-P"),
                                     std::to_string(r->p.port), std::string("-Q")})
            args.push_back(a);
        run_options opt;
        opt.cwd = r->dir;
        opt.argv0 = r->name;
        if (n <= 32)
            opt.program = path_to_align(r->name, args); // in the working folder
        else
            opt.program = bin + "/tcmd"; // as a shell runs what it found in PATH
        r->c = spawn_tcmd(args, &r->p, opt);
        runs.push_back(std::move(r));
    }
    // The frame that the peer holds the reply to has come, and tcmd sleeps:
    // in the wait, past all it does before it.
    int wanted = at == stalled::login_reply ? 1 : 2;
    for (int i = 0; i < 2000; i++) {
        bool all = true;
        for (const auto &r : runs)
            all = all && r->frames >= wanted && process_state(r->c.pid) == 'S';
        if (all)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (const auto &r : runs) {
        EXPECT_TRUE(r->frames >= wanted && r->login.size() == 31u)
            << r->name << ": no wait for the reply came";
        if (r->name != "tcmd") {
            EXPECT_EQ(argv_start(r->c.pid) % 32, 0u) << r->name << ": argv[0] not where it was put";
        }
    }
    return runs;
}

void finish_named_runs(std::vector<std::unique_ptr<named_run>> *runs, const std::string &top)
{
    for (const auto &r : *runs) {
        if (r->c.pid > 0) {
            kill(r->c.pid, SIGKILL);
            finish_tcmd(r->c);
        }
        finish_peer(&r->p);
        std::string bin = r->name == "tcmd" ? r->dir + "/bin" : r->dir;
        unlink((bin + "/" + r->name).c_str());
        if (bin != r->dir)
            rmdir(bin.c_str());
        rmdir(r->dir.c_str());
    }
    unlink((top + "/secret").c_str());
    rmdir(top.c_str());
}

struct named_case {
    const char *what;
    given how;
    stalled at;
};
const named_case named_cases[] = {
    {"-w, while the login's reply is awaited", given::by_argument, stalled::login_reply},
    {"-w, while the request's reply is awaited", given::by_argument, stalled::request_reply},
    {"--password-file, while the login's reply is awaited", given::by_file, stalled::login_reply},
    {"--password-file, while the request's reply is awaited", given::by_file,
     stalled::request_reply},
};

TEST(secret_memory_test, no_copy_under_any_program_name_while_a_reply_is_awaited)
{
    if (!can_read_memory())
        GTEST_SKIP() << "no /proc";
    for (const named_case &k : named_cases) {
        SCOPED_TRACE(k.what);
        char top[] = "/tmp/tcmd-names-XXXXXX";
        ASSERT_NE(mkdtemp(top), nullptr);
        auto runs = start_named_runs(top, k.how, k.at);
        for (const auto &r : runs) {
            std::string memory = writable_memory(r->c.pid);
            // The frame sent last is still in the message buffer: the scan
            // sees the program's data.
            EXPECT_NE(memory.find(r->awaited), std::string::npos) << r->name;
            EXPECT_EQ(piece_of(memory, short_secret), "") << "argv[0] " << r->name;
        }
        finish_named_runs(&runs, top);
    }
}

// Where a core that pid dumps in its working folder dir lands, as
// core_pattern names it; or, with no path, why that cannot be told or the
// cores go to a program.
struct core_place {
    std::string path;
    std::string why;
};
core_place core_path_of(pid_t pid, const std::string &dir)
{
    std::string pattern = read_file("/proc/sys/kernel/core_pattern");
    while (!pattern.empty() && (pattern.back() == '\n' || pattern.back() == ' '))
        pattern.pop_back();
    if (pattern.empty())
        pattern = "core";
    if (pattern[0] == '|')
        return {"", "cores go to a program here (core_pattern " + pattern + ")"};
    std::string path;
    bool has_pid = false;
    for (size_t i = 0; i < pattern.size(); i++) {
        if (pattern[i] != '%') {
            path += pattern[i];
        } else if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            path += '%';
            i++;
        } else if (i + 1 < pattern.size() && pattern[i + 1] == 'p') {
            path += std::to_string(pid);
            has_pid = true;
            i++;
        } else {
            return {"", "core_pattern " + pattern + " names cores by more than the pid"};
        }
    }
    if (!has_pid && read_file("/proc/sys/kernel/core_uses_pid").substr(0, 1) == "1")
        path += "." + std::to_string(pid);
    return {path[0] == '/' ? path : dir + "/" + path, ""};
}

TEST(secret_memory_test, core_dumped_under_any_program_name_while_a_reply_is_awaited_holds_none)
{
    std::string why = core_path_of(1, "/").why;
    rlimit old_limit;
    getrlimit(RLIMIT_CORE, &old_limit);
    if (!why.empty())
        GTEST_SKIP() << why;
    if (old_limit.rlim_max == 0)
        GTEST_SKIP() << "the core size limit is 0";
    rlimit core_limit = {old_limit.rlim_max, old_limit.rlim_max};
    for (const named_case &k : named_cases) {
        SCOPED_TRACE(k.what);
        char top[] = "/tmp/tcmd-cores-XXXXXX";
        ASSERT_NE(mkdtemp(top), nullptr);
        setrlimit(RLIMIT_CORE, &core_limit);
        auto runs = start_named_runs(top, k.how, k.at);
        setrlimit(RLIMIT_CORE, &old_limit);
        int cores = 0;
        for (const auto &r : runs) {
            pid_t pid = r->c.pid;
            kill(pid, SIGQUIT);
            run_result res = finish_tcmd(r->c);
            r->c.pid = -1;
            EXPECT_EQ(res.signal, SIGQUIT) << r->name;
            std::string path = core_path_of(pid, r->dir).path;
            std::string core = read_file(path);
            unlink(path.c_str());
            if (core.empty())
                continue;
            cores++;
            // The frame sent last: the core holds the program's data.
            EXPECT_NE(core.find(r->awaited), std::string::npos) << r->name;
            EXPECT_EQ(piece_of(core, short_secret), "") << "argv[0] " << r->name;
        }
        finish_named_runs(&runs, top);
        if (cores == 0)
            GTEST_SKIP() << "no run dumped a core here";
        EXPECT_EQ(cores, static_cast<int>(runs.size())) << "some runs dumped no core";
    }
}

} // namespace
