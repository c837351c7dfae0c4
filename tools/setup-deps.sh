#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes sure the Debian packages a make target needs are there: as root it
# installs what is missing, otherwise it prints the one apt-get line to run
# and fails. On a system without dpkg it checks nothing.
#
# Usage: tools/setup-deps.sh demo|test|bench|deb|arm64|deb-arm64|older-system
set -eu

case ${1:-} in
demo) packages="cmake g++ make nlohmann-json3-dev nettle-dev" ;;
test) packages="cmake g++ make nlohmann-json3-dev nettle-dev libgtest-dev libgmock-dev locales python3-jsonschema ansible-core strace python3 nodejs default-jdk-headless sqlite3 perl fuse3 libfuse3-dev pkg-config" ;;
bench) packages="cmake g++ make nlohmann-json3-dev nettle-dev libbenchmark-dev python3 strace" ;;
# dpkg-buildpackage checks for build-essential, which dpkg-dev only
# recommends.
deb) packages="cmake g++ make nlohmann-json3-dev nettle-dev build-essential dpkg-dev debhelper lintian" ;;
# The SHA-256 library is the target's own (nettle-dev:arm64, from dpkg's
# arm64 architecture).
arm64)
    packages="cmake make nlohmann-json3-dev g++-aarch64-linux-gnu libc6-dev-arm64-cross binutils-aarch64-linux-gnu qemu-user-static nettle-dev:arm64"
    if [ "$(id -u)" -eq 0 ] && command -v dpkg >/dev/null 2>&1 &&
        ! dpkg --print-foreign-architectures | grep -qx arm64; then
        dpkg --add-architecture arm64
    fi
    ;;
# dpkg-shlibdeps reads the dependencies of a cross-built package from the
# target's own C library package: arm64 is added to dpkg's architectures.
deb-arm64)
    packages="g++-aarch64-linux-gnu libc6-dev-arm64-cross binutils-aarch64-linux-gnu libc6:arm64 nettle-dev:arm64"
    if [ "$(id -u)" -eq 0 ] && command -v dpkg >/dev/null 2>&1 &&
        ! dpkg --print-foreign-architectures | grep -qx arm64; then
        dpkg --add-architecture arm64
    fi
    ;;
older-system) packages="cmake g++ make nlohmann-json3-dev nettle-dev debootstrap" ;;
*)
    echo "usage: $0 demo|test|bench|deb|arm64|deb-arm64|older-system" >&2
    exit 2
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
