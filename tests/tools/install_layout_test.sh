#!/bin/sh
# SPDX-License-Identifier: MIT
# `make install` layout: mkinstalllog on the path, the uninstaller only as a
# template in lib/uninstall/, the manual pages, the report's schema and the
# Ansible example, the CMake package configuration; and the installed
# mkinstalllog finds the template for --with-uninstaller, so that a product
# logged with it removes itself completely.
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
for path in bin/mkinstalllog lib/uninstall/uninstall share/man/man1/mkinstalllog.1 \
    share/man/man1/uninstall.1 share/doc/mkinstalllog/report.schema.json \
    share/doc/mkinstalllog/examples/ansible/remove-product.yml \
    share/cmake/mkinstalllog/mkinstalllogConfig.cmake; do
    [ -f "$stage/usr/$path" ] || fail "usr/$path is not installed"
done
[ ! -e "$stage/usr/bin/uninstall" ] || fail "the uninstaller template is on the path"
[ -x "$stage/usr/lib/uninstall/uninstall" ] || fail "the template is not executable"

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
