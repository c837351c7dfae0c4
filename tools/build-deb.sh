#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian package from a copy of the source files (tracked, or new
# and not ignored), so that the work tree gains no build products, and checks
# it with lintian. The .deb and its companions end up in OUT.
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

version=$(dpkg-parsechangelog -S Version)
work=$(mktemp -d "${TMPDIR:-/tmp}/uninstall-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT
source=$work/uninstall-$version
mkdir "$source"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
        tar --null -T - -cf - | tar -xf - -C "$source"
else
    tar --exclude='./build*' --exclude=./.git -cf - . | tar -xf - -C "$source"
fi

if [ -n "$arch" ] && [ "$arch" != "$(dpkg --print-architecture)" ]; then
    (cd "$source" && dpkg-buildpackage -us -uc -b -a"$arch" -d)
    deb=uninstall_${version}_$arch.deb
else
    (cd "$source" && dpkg-buildpackage -us -uc -b)
    deb=uninstall_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb
fi
# lintian fails on errors; warnings are shown.
lintian --fail-on error "$work/$deb"
for file in "$work"/*.deb "$work"/*.ddeb "$work"/*.changes "$work"/*.buildinfo; do
    [ -e "$file" ] && mv "$file" "$out/"
done
echo "built $out/$deb"
