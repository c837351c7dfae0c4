#!/bin/sh
# SPDX-License-Identifier: MIT
# Fails when a source file includes a header of a layer above its own. The
# layers, lowest first: src/util, src/kernel, src/uninstaller; the installer
# tools sit beside the uninstaller and may use util and kernel only.
set -eu
cd "$(dirname "$0")/.."
status=0
check() {  # check DIR FORBIDDEN-PREFIX...
    dir=$1
    shift
    for prefix in "$@"; do
        if grep -rn --include='*.h' --include='*.cpp' "^#include \"$prefix/" "$dir"; then
            echo "check-layers: $dir must not include $prefix/" >&2
            status=1
        fi
    done
}
check src/util kernel uninstaller
check src/kernel uninstaller
check tools uninstaller
exit $status
