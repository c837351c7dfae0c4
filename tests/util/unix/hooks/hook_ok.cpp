// SPDX-License-Identifier: MIT
// A hook that succeeds. When HOOK_MARKER names a file, it writes its current
// directory there, so a test can tell that it ran and where.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

extern "C" int PreUninstall() {
    const char* marker = std::getenv("HOOK_MARKER");
    if (marker != nullptr) {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) == nullptr) {
            return 1;
        }
        std::FILE* out = std::fopen(marker, "w");
        if (out == nullptr) {
            return 1;
        }
        std::fprintf(out, "%s\n", cwd);
        std::fclose(out);
    }
    return 0;
}
