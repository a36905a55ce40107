// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_TESTS_TEST_LOCALE_H
#define TCMD_TESTS_TEST_LOCALE_H

#include <unistd.h>

#include <fstream>
#include <string>

// The test executables that include this are given TCMD_TEST_LOCALES, the
// folder the build makes its test locales in.

// Whether the test locale NAME was built for this run (into
// TCMD_TEST_LOCALES); if not, why.
inline bool test_locale(const char *name, std::string *why)
{
    const std::string path = std::string(TCMD_TEST_LOCALES) + "/" + name;
    if (access((path + "/LC_CTYPE").c_str(), R_OK) == 0)
        return true;
    std::ifstream reason(path + ".why");
    if (!std::getline(reason, *why))
        *why = "no " + path + " (is the target tcmd_test_locales built?)";
    return false;
}

#endif
