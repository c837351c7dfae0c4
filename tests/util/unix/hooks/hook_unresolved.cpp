// SPDX-License-Identifier: MIT
// Needs a function nothing provides: binding every symbol at load time must
// fail.
extern "C" int hookDependencyThatDoesNotExist();

extern "C" int PreUninstall() {
    return hookDependencyThatDoesNotExist();
}
