#!/bin/sh
# SPDX-License-Identifier: MIT
# Fails when a shipped program needs more of the target system than glibc
# 2.17 offers: a library other than libc, the dynamic loader, libpthread and
# libdl, or a symbol version newer than GLIBC_2.17 (the versions are read
# with readelf, so a program of another architecture is checked as well).
# Names every symbol that breaks the floor; such a symbol goes into
# cmake/glibcfloor.cmake's list, with its replacement in
# src/util/unix/glibcfloor.cpp.
#
# Usage: tools/check-glibc-floor.sh PROGRAM...
set -eu

floor_major=2
floor_minor=17
allowed='libc.so.6 libpthread.so.0 libdl.so.2 ld-linux-x86-64.so.2 ld-linux-aarch64.so.1'

[ $# -gt 0 ] || {
    echo "usage: $0 PROGRAM..." >&2
    exit 2
}
export LC_ALL=C
status=0
for program in "$@"; do
    if ! readelf -h "$program" >/dev/null 2>&1; then
        echo "$program: not an ELF file" >&2
        status=1
        continue
    fi
    bad=0
    needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    [ -n "$needed" ] || {
        echo "$program: needs no library (not a dynamically linked program?)" >&2
        bad=1
    }
    for library in $needed; do
        case " $allowed " in
        *" $library "*) ;;
        *)
            echo "$program: needs $library" >&2
            bad=1
            ;;
        esac
    done
    # Every version named in the program's needs, and every undefined
    # symbol with its version.
    versions=$(readelf -V "$program" | sed -n 's/.*Name: \([^ ]*\) .*/\1/p' | sort -u)
    for version in $versions; do
        case $version in
        GLIBC_PRIVATE)
            echo "$program: needs GLIBC_PRIVATE" >&2
            bad=1
            ;;
        GLIBC_[0-9]*)
            numbers=${version#GLIBC_}
            major=${numbers%%.*}
            rest=${numbers#*.}
            minor=${rest%%.*}
            if [ "$major" -gt $floor_major ] ||
                { [ "$major" -eq $floor_major ] && [ "$minor" -gt $floor_minor ]; }; then
                symbols=$(readelf --dyn-syms -W "$program" |
                    awk -v v="$version" '{ n = $8; sub(/^[^@]*@@?/, "", n) }
                        n == v { sub(/@.*/, "", $8); print $8 }' |
                    sort -u | tr '\n' ' ' | sed 's/ $//')
                echo "$program: needs $version (newer than GLIBC_$floor_major.$floor_minor): $symbols" >&2
                bad=1
            fi
            ;;
        *)
            echo "$program: needs symbol version $version" >&2
            bad=1
            ;;
        esac
    done
    if [ $bad -eq 0 ]; then
        newest=$(echo "$versions" | grep '^GLIBC_[0-9]' | sort -V | tail -n 1)
        echo "$program: $(echo "$needed" | tr "\n" " ")up to $newest"
    else
        status=1
    fi
done
exit $status
