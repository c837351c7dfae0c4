// SPDX-License-Identifier: MIT
// A hook that crashes.
#include <csignal>

extern "C" int PreUninstall() {
    std::raise(SIGSEGV);
    return 0;
}
