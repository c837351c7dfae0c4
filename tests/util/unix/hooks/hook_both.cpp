// SPDX-License-Identifier: MIT
// Both entry names: the plain one must win, so the other one's failure code
// must never be seen.
extern "C" int PreUninstall() {
    return 0;
}
extern "C" int _PreUninstall() {
    return 7;
}
