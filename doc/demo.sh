#!/bin/sh
# SPDX-License-Identifier: MIT
# A guided tour: lays out a small sample product in a temporary directory,
# records it with mkinstalllog, shows what the log lists, uninstalls it
# unattended and shows that it is gone.
#
# Usage: sh doc/demo.sh [BUILD_DIR]     (make demo does this)
set -eu

build=${1:-build}
uninstall=$build/uninstall
mkinstalllog=
for candidate in "$build/tools/mkinstalllog" "$build/mkinstalllog"; do
    if [ -x "$candidate" ]; then
        mkinstalllog=$candidate
        break
    fi
done
if [ ! -x "$uninstall" ] || [ -z "$mkinstalllog" ]; then
    echo "demo: build first (make programs); looked in $build" >&2
    exit 1
fi

# Headings in bold only on a terminal that has it: not into a file or a
# pipe, not with TERM=dumb or NO_COLOR set.
bold=
plain=
if [ -t 1 ] && [ "${TERM:-dumb}" != dumb ] && [ -z "${NO_COLOR:-}" ]; then
    bold=$(tput bold 2>/dev/null) || bold=
    plain=$(tput sgr0 2>/dev/null) || plain=
    [ -n "$plain" ] || bold=
fi

step() {
    printf '\n%s== %s%s\n' "$bold" "$*" "$plain"
}

workspace=$(mktemp -d "${TMPDIR:-/tmp}/uninstall-demo-XXXXXX")
trap 'rm -rf "$workspace"' EXIT
product=$workspace/sample-app

step "A sample product in $product"
mkdir -p "$product/bin" "$product/share/doc"
printf '#!/bin/sh\necho "Hello from the sample app"\n' >"$product/bin/hello"
chmod 755 "$product/bin/hello"
printf 'Sample App\n==========\nA product to uninstall.\n' >"$product/share/doc/README"
printf 'greeting=hello\n' >"$product/settings.conf"
ln -s bin/hello "$product/hello"
# --with-uninstaller copies the uninstaller in and logs it last.
"$mkinstalllog" --with-uninstaller --product "Sample App" --language 2 "$product"
(cd "$workspace" && find sample-app | sort | while read -r path; do
    if [ -L "$path" ]; then
        echo "  $path -> $(readlink "$path")"
    else
        echo "  $path"
    fi
done)

step "What install.log lists, in removal order: uninstall --dry-run"
"$product/uninstall" --dry-run

step "Uninstall unattended, from another directory: uninstall -batch"
status=0
(cd / && "$product/uninstall" -batch) || status=$?
echo "exit status $status"

step "Afterwards"
if [ -e "$product" ]; then
    echo "  left behind:"
    find "$product" | sort | sed 's/^/  /'
else
    echo "  $product is gone"
fi
exit "$status"
