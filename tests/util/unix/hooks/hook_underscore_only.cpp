// SPDX-License-Identifier: MIT
// Only the alternative entry name; its code 5 shows that it was the one
// called.
extern "C" int _PreUninstall() {
    return 5;
}
