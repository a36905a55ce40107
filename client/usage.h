// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_USAGE_H
#define TCMD_CLIENT_USAGE_H

constexpr const char program_name[] = "tcmd";
constexpr const char program_version[] = TCMD_VERSION;
constexpr const char build_label[] = "unknown";

// The usage text (with the program path as invoked) and the two-line
// version banner, as asked for: each printed on standard output, then the
// process ends with status 0.
[[noreturn]] void usage(const char *program_path);
[[noreturn]] void show_version(const char *name);

// The usage text after a mistake, which the caller has reported: printed
// on standard error, then the process ends with status_mistake
// (exit_status.h).
[[noreturn]] void usage_mistake(const char *program_path);

#endif
