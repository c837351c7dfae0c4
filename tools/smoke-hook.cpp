// SPDX-License-Identifier: MIT
// The hook library of tools/smoke.sh, built with -nostdlib so that it runs
// on any system: its PreUninstall returns SMOKE_HOOK_RESULT.
extern "C" int PreUninstall() {
    return SMOKE_HOOK_RESULT;
}
