// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_JOIN_PATH_H
#define TCMD_CLIENT_JOIN_PATH_H

#include <cstddef>

// The full path of a file to attach, which the daemon needs as it does not
// share the client's directory.

// Size of the buffer an attached file's full path is built in.
constexpr size_t path_size = 1024;

// Joins a relative name to the directory cwd ("cwd/name"), or copies an
// absolute name (cwd unused, may be null) into path (path_size bytes).
// Returns false, path empty, when the result would not fit.
bool join_path(char *path, const char *cwd, const char *name);

#endif
