// SPDX-License-Identifier: MIT
// A hook that lets a C++ exception out of its entry point.
#include <stdexcept>

extern "C" int PreUninstall() {
    throw std::runtime_error("hook failed");
}
