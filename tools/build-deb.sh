#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian source and binary packages from a copy of the source
# files (tracked, or new and not ignored), so that the work tree gains no
# build products, and checks them with lintian. The upstream tarball
# (PACKAGE_VERSION.orig.tar.xz) is made from the same copy, without debian/,
# reproducibly (sorted names, the changelog's date, no owners). The .deb,
# the source package and their companions end up in OUT.
#
# With ARCH (arm64), the package is cross-built for that architecture with
# Debian's cross toolchain; the build dependencies are those of the build
# machine then (tools/setup-deps.sh arm64), not checked by dpkg.
#
# Usage: tools/build-deb.sh OUT [ARCH]
set -eu
cd "$(dirname "$0")/.."
out=${1:?usage: tools/build-deb.sh OUT [ARCH]}
arch=${2:-}
mkdir -p "$out"
out=$(cd "$out" && pwd)

package=$(dpkg-parsechangelog -S Source)
version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}
timestamp=$(dpkg-parsechangelog -S Timestamp)
work=$(mktemp -d "${TMPDIR:-/tmp}/uninstall-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT
source=$work/$package-$upstream
mkdir "$source"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
        tar --null -T - -cf - | tar -xf - -C "$source"
else
    tar --exclude='./build*' --exclude=./.git -cf - . | tar -xf - -C "$source"
fi

(cd "$work" && tar --sort=name --mtime="@$timestamp" --owner=0 --group=0 --numeric-owner \
    --exclude="$package-$upstream/debian" -cJf "${package}_$upstream.orig.tar.xz" \
    "$package-$upstream")
if [ -n "$arch" ] && [ "$arch" != "$(dpkg --print-architecture)" ]; then
    # A cross build makes the binary package only.
    (cd "$source" && dpkg-buildpackage -us -uc -b -a"$arch" -d)
    changes=${package}_${version}_$arch.changes
else
    (cd "$source" && dpkg-buildpackage -us -uc)
    arch=$(dpkg-architecture -qDEB_HOST_ARCH)
    changes=${package}_${version}_$arch.changes
fi
# lintian checks the source and the binary packages; it fails on errors and
# shows warnings.
lintian --fail-on error "$work/$changes"
for file in "$work"/*.deb "$work"/*.ddeb "$work"/*.changes "$work"/*.buildinfo \
    "$work"/*.dsc "$work"/*.tar.*; do
    [ -e "$file" ] && mv "$file" "$out/"
done
echo "built $out/${package}_${version}_$arch.deb"
