// SPDX-License-Identifier: MIT
// A hook that leaves the process in another current directory: $HOOK_CHDIR,
// or / when that is not set.
#include <unistd.h>

#include <cstdlib>

extern "C" int PreUninstall() {
    const char* target = std::getenv("HOOK_CHDIR");
    return chdir(target != nullptr ? target : "/") == 0 ? 0 : 1;
}
