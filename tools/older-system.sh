#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the shipped programs on an older system than the build machine: a
# minimal Debian 11 (bullseye, glibc 2.31) root made with debootstrap, where
# the demo and tools/smoke.sh run inside a chroot. The root is kept in
# OLDER_CACHE (/var/cache/uninstall-ci) between runs (made once, a few
# minutes); OLDER_FRESH=1 makes a new one in a temporary directory and
# removes it afterwards. CI gives each run a new OLDER_CACHE. Needs root (chroot, mounts) and debootstrap; exits
# 77 without them.
#
# With ARCH=arm64 the programs are 64-bit Arm ones: the root gets the C
# library of bullseye's arm64 port beside its own (unpacked from a second
# root that debootstrap --foreign makes without running anything), and the
# smoke cases run them with qemu-user inside the chroot, where every path
# is what the programs see (qemu's -L prefix would show them another /).
#
# Usage: tools/older-system.sh UNINSTALL MKINSTALLLOG [ARCH]
set -eu
cd "$(dirname "$0")/.."
uninstall=${1:?usage: tools/older-system.sh UNINSTALL MKINSTALLLOG [ARCH]}
mkinstalllog=${2:?usage: tools/older-system.sh UNINSTALL MKINSTALLLOG [ARCH]}
suite=${OLDER_SUITE:-bullseye}
mirror=${OLDER_MIRROR:-http://deb.debian.org/debian}
arch=$(dpkg --print-architecture)
target=${3:-$arch}
case $target in
"$arch") ;;
arm64) ;;
*)
    echo "older-system: cannot run $target programs" >&2
    exit 2
    ;;
esac

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: the older-system run needs root (debootstrap, chroot)"
    exit 77
fi
if ! command -v debootstrap >/dev/null 2>&1; then
    echo "SKIP: debootstrap is not installed (apt-get install debootstrap)"
    exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/uninstall-older-XXXXXX")
root=
mounted=
cleanup() {
    for point in $mounted; do
        umount "$point" 2>/dev/null || umount -l "$point" 2>/dev/null || true
    done
    if [ -n "$root" ] && [ -d "$root/opt" ]; then
        rm -rf "$root/opt/uninstall-smoke"
        if [ -L "$root/lib/ld-linux-aarch64.so.1" ]; then
            rm -f "$root/lib/ld-linux-aarch64.so.1"
            rmdir "$root/lib/aarch64-linux-gnu" 2>/dev/null || true
        fi
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

cache=${OLDER_CACHE:-/var/cache/uninstall-ci}
mkdir -p "$cache"
# One run at a time: the mounts and the copied programs are shared.
exec 9>"$cache/$suite.lock"
flock 9

# bootstrap DIR [--foreign --arch ARCH]: a minimal root in DIR, unless there
# is one.
bootstrap() {
    dir=$1
    shift
    [ -e "$dir/var/lib/dpkg" ] && return 0
    echo "making a $suite root in $dir (debootstrap $*, a few minutes)"
    rm -rf "$dir.partial"
    debootstrap --variant=minbase "$@" "$suite" "$dir.partial" "$mirror" \
        >"$scratch/debootstrap.log" 2>&1 || {
        tail -n 20 "$scratch/debootstrap.log" >&2
        exit 1
    }
    mv "$dir.partial" "$dir"
}

base=$cache
[ "${OLDER_FRESH:-0}" = 1 ] && base=$scratch
root=$base/$suite-$arch
bootstrap "$root"

place=/opt/uninstall-smoke
rm -rf "${root:?}$place"
mkdir -p "$root$place"
runner=
compiler=g++
if [ "$target" != "$arch" ]; then
    foreign=$base/$suite-$target
    bootstrap "$foreign" --foreign --arch "$target"
    # The loader and the libraries of the other port, where its programs
    # look for them; the root's own stay as they are.
    cp -a "$foreign/lib/aarch64-linux-gnu" "$root$place/"
    mounted_libs=$root/lib/aarch64-linux-gnu
    mkdir -p "$mounted_libs"
    mount --bind "$root$place/aarch64-linux-gnu" "$mounted_libs"
    mounted="$mounted_libs $mounted"
    ln -sf aarch64-linux-gnu/ld-linux-aarch64.so.1 "$root/lib/ld-linux-aarch64.so.1"
    qemu=$(command -v qemu-aarch64-static) || {
        echo "SKIP: qemu-user-static is not installed"
        exit 77
    }
    cp "$qemu" "$root$place/qemu-aarch64-static"
    runner=$place/qemu-aarch64-static
    compiler=aarch64-linux-gnu-g++
fi

# Two hook libraries that need nothing of the C library.
for result in 0 3; do
    $compiler -shared -fPIC -nostdlib -O2 -DSMOKE_HOOK_RESULT=$result tools/smoke-hook.cpp \
        -o "$scratch/hook$result.so"
done

# The layout of a build tree, where mkinstalllog finds the template.
mkdir -p "$root$place/build/tools" "$root$place/build/lib/uninstall"
cp "$uninstall" "$root$place/build/uninstall"
cp "$uninstall" "$root$place/build/lib/uninstall/uninstall"
cp "$mkinstalllog" "$root$place/build/tools/mkinstalllog"
cp doc/demo.sh tools/smoke.sh "$scratch/hook0.so" "$scratch/hook3.so" "$root$place/"

for point in proc dev; do
    mount --bind "/$point" "$root/$point"
    mounted="$root/$point $mounted"
done

if [ -z "$runner" ]; then
    echo "== $(chroot "$root" sh -c 'ldd --version | head -n 1')"
    chroot "$root" sh "$place/demo.sh" "$place/build"
else
    echo "== $target: $(chroot "$root" "$runner" /lib/aarch64-linux-gnu/libc.so.6 | head -n 1)"
fi
chroot "$root" env SMOKE_RUNNER="$runner" sh "$place/smoke.sh" "$place/build/uninstall" \
    "$place/build/tools/mkinstalllog" "$place/hook0.so" "$place/hook3.so"
