#ifndef TCMD_CLIENT_USAGE_H
#define TCMD_CLIENT_USAGE_H

#include <cstdio>

constexpr const char program_name[] = "tcmd";
constexpr const char program_version[] = TCMD_VERSION;
constexpr const char build_label[] = "unknown";

// The usage text, with the program path as invoked.
void print_usage(FILE *out, const char *program_path);
// The two-line version banner.
void print_version(FILE *out, const char *name);

// Print to standard output and end the process with status 0.
[[noreturn]] void usage(const char *program_path);
[[noreturn]] void show_version(const char *name);

#endif
