#!/bin/sh
# SPDX-License-Identifier: MIT
# The demo's headings are bold on a terminal that has bold, and plain text
# everywhere else: into a file, and on a terminal with TERM=dumb.
#
# Usage: demo_colours_test.sh SOURCE_DIR BUILD_DIR
set -eu
source_dir=$1
build=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/uninstall-demo-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
escape=$(printf '\033')
demo="sh $source_dir/doc/demo.sh $build"

TERM=xterm $demo >"$work/file" 2>&1 || fail "the demo failed: $(cat "$work/file")"
grep -q "== A sample product" "$work/file" || fail "no heading in the demo's output"
! grep -q "$escape" "$work/file" || fail "escape sequences written into a file"

if ! command -v script >/dev/null || ! command -v tput >/dev/null; then
    echo "SKIP: no script or tput here, for the terminal cases"
    exit 77
fi
# script gives the demo a pseudo-terminal and copies what it shows.
TERM=dumb script -qec "$demo" /dev/null >"$work/dumb" 2>&1 || fail "the demo failed under TERM=dumb"
grep -q "== A sample product" "$work/dumb" || fail "no heading under TERM=dumb"
! grep -q "$escape" "$work/dumb" || fail "escape sequences under TERM=dumb"

TERM=xterm script -qec "$demo" /dev/null >"$work/xterm" 2>&1 || fail "the demo failed under TERM=xterm"
grep -qF "$(TERM=xterm tput bold)== A sample product" "$work/xterm" || fail "no bold heading on xterm"
echo "demo colours: 3 passed, 0 failed"
