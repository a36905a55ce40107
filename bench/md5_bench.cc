// SPDX-License-Identifier: BSD-2-Clause
// MD5 throughput of our code, and of OpenSSL's when it was found, over the
// same bytes; plus one HMAC-MD5 of a login-sized text.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "digest/hmac.h"
#include "digest/md5.h"

#ifdef TCMD_BENCH_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

// Bytes shared by the MD5 benchmarks. The buffer only grows, so it may be longer than len and
// callers must pass their own length on. A later call with a larger len may move the data, so a
// pointer from it is good only until then.
const std::vector<unsigned char> &input(size_t len)
{
    static std::vector<unsigned char> buf;
    if (buf.size() < len) {
        buf.resize(len);
        // Each byte depends on its index alone (7, 38, 69, ...), so refilling after growth leaves
        // the earlier bytes as they were.
        for (size_t i = 0; i < len; i++)
            buf[i] = static_cast<unsigned char>((i * 31 + 7) & 0xff);
    }
    return buf;
}

void ours(const unsigned char *data, size_t len, unsigned char digest[16])
{
    md5_context ctx;
    md5_init(&ctx);
    // The length is narrowed to 32 bits, so len must stay below 4 GiB; the largest used here is 1
    // MiB.
    md5_update(&ctx, data, static_cast<uint32_t>(len));
    md5_final(digest, &ctx);
}

void bm_md5(benchmark::State &state)
{
    size_t len = static_cast<size_t>(state.range(0));
    const unsigned char *data = input(len).data();
    unsigned char digest[16];
    for (auto _ : state) {
        ours(data, len, digest);
        benchmark::DoNotOptimize(digest);
    }
    // Bytes over all iterations: 1000 rounds of 64 bytes count as 64000.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(len));
}
BENCHMARK(bm_md5)->Arg(64)->Arg(8 << 10)->Arg(1 << 20);

void bm_hmac_md5(benchmark::State &state)
{
    const unsigned char text[10] = {'t', 's', '-', 'a', 'u', 't', 'h', 0x8a, 0x1c, 0x03};
    unsigned char digest[16];
    for (auto _ : state) {
        hmac_md5_password("tanstaaf", text, 10, digest);
        benchmark::DoNotOptimize(digest);
    }
}
BENCHMARK(bm_hmac_md5);

#ifdef TCMD_BENCH_OPENSSL
void bm_openssl_md5(benchmark::State &state)
{
    size_t len = static_cast<size_t>(state.range(0));
    const unsigned char *data = input(len).data();
    unsigned char digest[16];
    unsigned int digest_len = 0;
    // Made once outside the timed loop, so its allocation is not measured; each EVP_DigestInit_ex
    // starts it afresh.
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    const EVP_MD *md = EVP_md5();

    // Both sides must hash the same bytes to the same digest.
    unsigned char check[16];
    ours(data, len, check);
    EVP_DigestInit_ex(ctx, md, nullptr);
    EVP_DigestUpdate(ctx, data, len);
    EVP_DigestFinal_ex(ctx, digest, &digest_len);
    // After SkipWithError the timed loop runs no iterations, but control still reaches the
    // EVP_MD_CTX_free below.
    if (digest_len != 16 || std::memcmp(digest, check, 16) != 0)
        state.SkipWithError("digests differ from OpenSSL's");

    for (auto _ : state) {
        EVP_DigestInit_ex(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, data, len);
        EVP_DigestFinal_ex(ctx, digest, &digest_len);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(len));
}
// The same sizes as bm_md5, so the results compare pair by pair.
BENCHMARK(bm_openssl_md5)->Arg(64)->Arg(8 << 10)->Arg(1 << 20);
#endif

} // namespace

BENCHMARK_MAIN();
