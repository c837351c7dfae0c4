// SPDX-License-Identifier: MIT
// A hook that ends the process instead of returning.
#include <cstdlib>

extern "C" int PreUninstall() {
    std::exit(4);
}
