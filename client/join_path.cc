// SPDX-License-Identifier: BSD-2-Clause
#include "client/join_path.h"

#include <cstring>

#include "util/bounded.h"

// Measures the joined length before copying, so that a path too long is refused whole and never
// cut.
bool join_path(char *path, const char *cwd, const char *name)
{
    path[0] = 0;
    bool relative = name[0] != '/';
    size_t need = std::strlen(name) + (relative ? std::strlen(cwd) + 1 : 0);
    if (need >= path_size)
        return false;
    if (relative) {
        xstrlcpy(path, cwd, path_size);
        xstrlcat(path, "/", path_size);
    }
    // For an absolute name path is still empty here, so appending amounts to copying.
    xstrlcat(path, name, path_size);
    return true;
}
