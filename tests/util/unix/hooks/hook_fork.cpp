// SPDX-License-Identifier: MIT
// A hook that forks: both copies return 0 to the caller, as if each were the
// only one.
#include <unistd.h>

extern "C" int PreUninstall() {
    fork();
    return 0;
}
