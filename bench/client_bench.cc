// SPDX-License-Identifier: BSD-2-Clause
// The client's per-request and per-row work, without I/O: request building
// and the formatting of the replies that a listing or a node query prints.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "channel/reply.h"
#include "client/display.h"
#include "client/json_display.h"
#include "client/requests.h"

namespace {

void bm_build_poll(benchmark::State &state)
{
    unsigned char buf[message_size];
    for (auto _ : state) {
        benchmark::DoNotOptimize(build_poll(buf, 'A', "2:5020/1234", 'C'));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(bm_build_poll);

void bm_build_login(benchmark::State &state)
{
    unsigned char buf[message_size];
    const unsigned char digest[login_digest_size] = {0x8a, 0x1c, 0x03};
    for (auto _ : state) {
        benchmark::DoNotOptimize(build_login(buf, digest));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(bm_build_login);

void bm_build_file_request(benchmark::State &state)
{
    unsigned char buf[message_size];
    const char *const args[] = {"2:5020/1234", "FILES", "NEWS.ZIP", "NODELIST.Z42"};
    for (auto _ : state) {
        benchmark::DoNotOptimize(build_file_request(buf, args, 4));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(bm_build_file_request);

// Entry payloads as a daemon sends them for entry i (address, mail, files,
// tries, flags), each with the zero byte that follows a received reply.
std::vector<std::string> entry_payloads(int count)
{
    std::vector<std::string> all;
    for (int i = 1; i <= count; i++) {
        std::string p = "2:5020/" + std::to_string(i) + '\0' + std::to_string(i * 17) + '\0' +
                        std::to_string(i % 5) + '\0' + std::to_string(i % 3) + '\0' +
                        std::to_string(i % 2048) + '\0';
        all.push_back(p + '\0');
    }
    return all;
}

// One queue row; range(0) is 1 for a terminal, where control characters
// are masked.
void bm_format_queue_row(benchmark::State &state)
{
    const std::vector<std::string> entries = entry_payloads(1024);
    bool mask = state.range(0) != 0;
    char out[display_max];
    size_t i = 0;
    for (auto _ : state) {
        const std::string &p = entries[i++ & 1023];
        const unsigned char *payload = reinterpret_cast<const unsigned char *>(p.data());
        benchmark::DoNotOptimize(format_queue_row(out, payload, p.size() - 1, mask));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(bm_format_queue_row)->Arg(0)->Arg(1);

// The same entries as JSON lines, as --json writes them.
void bm_format_queue_entry_json(benchmark::State &state)
{
    const std::vector<std::string> entries = entry_payloads(1024);
    std::vector<char> out(json_display_max);
    size_t i = 0;
    for (auto _ : state) {
        const std::string &p = entries[i++ & 1023];
        const unsigned char *payload = reinterpret_cast<const unsigned char *>(p.data());
        benchmark::DoNotOptimize(format_queue_entry_json(out.data(), payload, p.size() - 1));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(bm_format_queue_entry_json);

// Most of it is the local time's offset from UTC, asked once per query.
void bm_format_node_info(benchmark::State &state)
{
    static const char texts[] = "2:345/6\0Station\0Sample Town\0Sysop Name\0"
                                "7-000-0000000\0CM,XA,V34\0" "33600\0";
    const std::string p(texts, sizeof texts); // the last zero: behind the payload
    const unsigned char *payload = reinterpret_cast<const unsigned char *>(p.data());
    char out[display_max];
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_node_info(out, payload, p.size() - 1, false));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(bm_format_node_info);

} // namespace

BENCHMARK_MAIN();
