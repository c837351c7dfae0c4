#!/bin/sh
# SPDX-License-Identifier: MIT
# What an installation lays out under ROOT/usr, whether `make install` staged
# it or a Debian package was unpacked there: mkinstalllog on the path, the
# uninstaller only as a template in lib/uninstall/ (executable, and not on
# the path), the manual pages (compressed or not), the report's schema and
# the Ansible example with the documentation, the CMake package
# configuration. Names what is wrong and fails.
#
# Usage: tools/check-layout.sh ROOT
set -eu
root=${1:?usage: $0 ROOT}/usr

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
for path in bin/mkinstalllog lib/uninstall/uninstall \
    share/doc/mkinstalllog/report.schema.json \
    share/doc/mkinstalllog/examples/ansible/remove-product.yml \
    share/cmake/mkinstalllog/mkinstalllogConfig.cmake; do
    [ -f "$root/$path" ] || fail "usr/$path is not installed"
done
for page in mkinstalllog.1 uninstall.1; do
    [ -f "$root/share/man/man1/$page" ] || [ -f "$root/share/man/man1/$page.gz" ] ||
        fail "usr/share/man/man1/$page is not installed"
done
[ ! -e "$root/bin/uninstall" ] || fail "the uninstaller template is on the path"
[ -x "$root/lib/uninstall/uninstall" ] || fail "the template is not executable"
