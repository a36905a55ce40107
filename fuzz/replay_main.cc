// SPDX-License-Identifier: BSD-2-Clause
// Runs a fuzz target on the inputs named on the command line (files, or
// directories of them), once each, without libFuzzer: builds with any
// compiler then replay the seed corpus and every past crash as a test.

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/target.h"

namespace {

bool run_file(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    std::vector<uint8_t> data;
    uint8_t chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        data.insert(data.end(), chunk, chunk + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) {
        std::fprintf(stderr, "%s: read error\n", path.c_str());
        return false;
    }
    // An empty input still gets a valid pointer, as libFuzzer gives it.
    data.reserve(1);
    LLVMFuzzerTestOneInput(data.data(), data.size());
    return true;
}

// Runs path, or every entry of it when it is a directory; counts the inputs.
bool run_path(const std::string &path, int *count)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        std::perror(path.c_str());
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        ++*count;
        return run_file(path);
    }
    DIR *dir = opendir(path.c_str());
    if (dir == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    bool ok = true;
    while (const dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        ok = run_path(path + "/" + e->d_name, count) && ok;
    }
    closedir(dir);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    int count = 0;
    bool ok = true;
    for (int i = 1; i < argc; i++)
        ok = run_path(argv[i], &count) && ok;
    if (count == 0) {
        std::fprintf(stderr, "%s: no inputs\n", argc > 0 ? argv[0] : "replay");
        return 1;
    }
    std::fprintf(stderr, "%d inputs run\n", count);
    return ok ? 0 : 1;
}
