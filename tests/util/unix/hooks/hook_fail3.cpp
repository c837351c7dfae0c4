// SPDX-License-Identifier: MIT
// A hook that reports failure code 3.
extern "C" int PreUninstall() {
    return 3;
}
