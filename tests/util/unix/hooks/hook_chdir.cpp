// SPDX-License-Identifier: MIT
// A hook that leaves the process in another current directory.
#include <unistd.h>

extern "C" int PreUninstall() {
    return chdir("/") == 0 ? 0 : 1;
}
