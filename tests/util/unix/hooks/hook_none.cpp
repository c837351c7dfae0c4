// SPDX-License-Identifier: MIT
// A library without any entry point.
extern "C" int somethingElse() {
    return 0;
}
