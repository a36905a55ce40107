// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_FUZZ_ARGV_COPY_H
#define TCMD_FUZZ_ARGV_COPY_H

// A command line as main() gets it, for the fuzz targets that parse one and
// for the option tests: argv0, then the words, each in a heap copy of its
// own (so that a read past one is caught, and the parser may write into
// them, as it wipes a password), then a null pointer.

#include <cstring>
#include <string>
#include <vector>

struct argv_copy {
    std::vector<std::vector<char>> words;
    std::vector<char *> ptrs;
    explicit argv_copy(const std::vector<std::string> &args, const char *argv0 = "tcmd")
    {
        words.emplace_back(argv0, argv0 + std::strlen(argv0) + 1);
        for (const std::string &a : args)
            words.emplace_back(a.c_str(), a.c_str() + a.size() + 1);
        for (std::vector<char> &w : words)
            ptrs.push_back(w.data());
        ptrs.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(ptrs.size()) - 1; }
    char **argv() { return ptrs.data(); }
};

#endif
