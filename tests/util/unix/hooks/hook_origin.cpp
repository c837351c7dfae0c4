// SPDX-License-Identifier: MIT
// A hook whose answer comes from origin_dependency.so, a library beside it
// that the loader finds through RUNPATH $ORIGIN only.
extern "C" int originAnswer();

extern "C" int PreUninstall() {
    return originAnswer();
}
