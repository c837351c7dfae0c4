#!/bin/sh
# SPDX-License-Identifier: MIT
# The one list of the Debian packages each make target needs (the README
# and .ci/run name these lists; they do not repeat them). Makes sure a
# list's packages are there: as root it installs what is missing, otherwise
# it prints the one apt-get line to run and fails. On a system without dpkg
# it checks nothing. --list prints a list's packages and changes nothing.
#
# Usage: tools/setup-deps.sh [--list] LIST
# LIST: demo (make demo, make, make install), test (make test, make
# test-sanitize), valgrind, clang (make tsan, make fuzz), format (make format,
# make format-check), bench, deb, arm64, deb-arm64, older-system, or ci
# (everything .ci/run does).
set -eu

usage() {
    echo "usage: $0 [--list] demo|test|valgrind|clang|format|bench|deb|arm64|deb-arm64|older-system|ci" >&2
    exit 2
}
list_only=
if [ "${1:-}" = --list ]; then
    list_only=yes
    shift
fi

# The JSON library is header-only and nettle's SHA-256 is linked in
# statically: nothing of either at run time.
demo="cmake g++ make nlohmann-json3-dev nettle-dev"
# The interpreters are those the in-use tests start products under; FUSE
# serves the tests of a hung mount.
test="$demo libgtest-dev libgmock-dev locales python3-jsonschema ansible-core python3 nodejs default-jdk-headless sqlite3 perl fuse3 libfuse3-dev pkg-config util-linux"
valgrind="$test valgrind"
clang="$test clang libclang-rt-14-dev"
format="clang-format"
bench="$demo libbenchmark-dev python3 strace util-linux"
# dpkg-buildpackage checks for build-essential, which dpkg-dev only
# recommends.
deb="$demo build-essential dpkg-dev debhelper lintian"
# The SHA-256 library is the target's own (nettle-dev:arm64).
arm64="cmake make nlohmann-json3-dev g++-aarch64-linux-gnu libc6-dev-arm64-cross binutils-aarch64-linux-gnu qemu-user-static nettle-dev:arm64"
older_system="$demo debootstrap"

case ${1:-} in
demo) packages=$demo ;;
test) packages=$test ;;
valgrind) packages=$valgrind ;;
clang) packages=$clang ;;
format) packages=$format ;;
bench) packages=$bench ;;
deb) packages=$deb ;;
arm64) packages=$arm64 ;;
# dpkg-shlibdeps reads the dependencies of a cross-built package from the
# target's own C library package.
deb-arm64) packages="g++-aarch64-linux-gnu libc6-dev-arm64-cross binutils-aarch64-linux-gnu libc6:arm64 nettle-dev:arm64" ;;
older-system) packages=$older_system ;;
ci) packages="$valgrind $clang $format $bench $deb $arm64 $older_system" ;;
*) usage ;;
esac
# Each package once, in the order first named.
packages=$(printf '%s\n' $packages | awk '!seen[$0]++' | tr '\n' ' ')
packages=${packages% }

if [ -n "$list_only" ]; then
    echo "$packages"
    exit 0
fi

# The target's own packages (name:arm64) come from dpkg's arm64 architecture.
case " $packages " in
*:arm64\ *)
    if [ "$(id -u)" -eq 0 ] && command -v dpkg >/dev/null 2>&1 &&
        ! dpkg --print-foreign-architectures | grep -qx arm64; then
        dpkg --add-architecture arm64
    fi
    ;;
esac

command -v dpkg-query >/dev/null 2>&1 || exit 0

missing=
for package in $packages; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    case $status in
    *" installed") ;;
    *) missing="$missing $package" ;;
    esac
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    # shellcheck disable=SC2086 # one word per package
    apt-get install -y -q --no-install-recommends $missing
    exit 0
fi
echo "missing packages; run as root:" >&2
echo "    apt-get install$missing" >&2
exit 1
