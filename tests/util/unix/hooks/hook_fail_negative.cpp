// SPDX-License-Identifier: MIT
// A hook that reports failure as C functions often do: -1.
extern "C" int PreUninstall() {
    return -1;
}
