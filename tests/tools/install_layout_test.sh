#!/bin/sh
# SPDX-License-Identifier: MIT
# `make install` lays out what tools/check-layout.sh checks (as the Debian
# package does), and the installed mkinstalllog finds the template for
# --with-uninstaller, so that a product logged with it removes itself
# completely.
#
# Usage: install_layout_test.sh BUILD_DIR
set -eu
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/uninstall-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
stage=$work/stage

DESTDIR=$stage cmake --install "$build" --prefix /usr --strip >/dev/null
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
sh "$(dirname "$0")/../../tools/check-layout.sh" "$stage" || fail "the installed layout"

product=$work/product
mkdir -p "$product/bin"
echo data >"$product/bin/tool"
"$stage/usr/bin/mkinstalllog" --with-uninstaller --language 2 --product Tool "$product" ||
    fail "mkinstalllog --with-uninstaller"
cmp -s "$product/uninstall" "$stage/usr/lib/uninstall/uninstall" ||
    fail "the product's uninstaller is not the installed template"
out=$(cd / && LC_ALL=C "$product/uninstall" -batch) || fail "uninstall -batch: $out"
[ ! -e "$product" ] || fail "the product was not removed"
echo "install layout: 1 passed, 0 failed"
