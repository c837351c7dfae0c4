#!/bin/sh
# SPDX-License-Identifier: MIT
# A handful of end-to-end cases for shipped programs on a system other than
# the build machine (an older Debian root, another architecture): both
# programs start, a product laid out and logged by mkinstalllog is removed,
# and a refusal, an unanswered question, a corrupt log and a hook library
# each end the run as the manual says, removing nothing.
#
# Usage: tools/smoke.sh UNINSTALL MKINSTALLLOG [HOOK_OK HOOK_FAIL]
#   SMOKE_RUNNER    command prefix that runs the programs (an emulator)
#   HOOK_OK/FAIL    hook libraries whose PreUninstall returns 0 and 3; the
#                   hook cases are left out without them
set -eu

uninstall=${1:?usage: tools/smoke.sh UNINSTALL MKINSTALLLOG [HOOK_OK HOOK_FAIL]}
mkinstalllog=${2:?usage: tools/smoke.sh UNINSTALL MKINSTALLLOG [HOOK_OK HOOK_FAIL]}
hook_ok=${3:-}
hook_fail=${4:-}
runner=${SMOKE_RUNNER:-}
# The cases run from /.
absolute() {
    case $1 in
    /* | '') echo "$1" ;;
    *) echo "$(pwd)/$1" ;;
    esac
}
uninstall=$(absolute "$uninstall")
mkinstalllog=$(absolute "$mkinstalllog")
hook_ok=$(absolute "$hook_ok")
hook_fail=$(absolute "$hook_fail")

workspace=$(mktemp -d "${TMPDIR:-/tmp}/uninstall-smoke-XXXXXX")
sleeper=
cleanup() {
    [ -n "$sleeper" ] && kill "$sleeper" 2>/dev/null
    rm -rf "$workspace"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# run PROGRAM ARGS...: runs it from /, with its exit status in $status and
# its output in $workspace/out.
run() {
    status=0
    # shellcheck disable=SC2086 # the runner is a command with its arguments
    (cd / && $runner "$@") >"$workspace/out" 2>&1 || status=$?
}

expect_status() {  # expect_status CASE WANTED
    if [ "$status" -ne "$2" ]; then
        fail "$1: exit status $status, expected $2"
        sed 's/^/    /' "$workspace/out" >&2
    fi
}

# product NAME [MKINSTALLLOG-OPTIONS...]: lays out a small product and logs
# it with the uninstaller copied in.
product() {
    dir=$workspace/$1
    shift
    mkdir -p "$dir/bin" "$dir/share/doc"
    printf '#!/bin/sh\necho hello\n' >"$dir/bin/hello"
    chmod 755 "$dir/bin/hello"
    printf 'A product to uninstall.\n' >"$dir/share/doc/README"
    ln -s bin/hello "$dir/hello"
    run "$mkinstalllog" --with-uninstaller="$uninstall" --product "Smoke" --language 2 "$@" "$dir"
    expect_status "mkinstalllog $*" 0
}

intact() {  # intact CASE DIR
    for path in bin/hello share/doc/README hello install.log uninstall; do
        [ -e "$2/$path" ] || [ -L "$2/$path" ] || fail "$1: $2/$path is gone"
    done
}

gone() {  # gone CASE DIR
    if [ -e "$workspace/$2" ]; then
        fail "$1: left behind:"
        find "$workspace/$2" | sed 's/^/    /' >&2
    fi
}

echo "== both programs start"
run "$uninstall" --version
expect_status "uninstall --version" 0
run "$mkinstalllog" --version
expect_status "mkinstalllog --version" 0

echo "== a dry run lists, a batch run removes the product"
product plain
run "$workspace/plain/uninstall" --dry-run
expect_status "dry run" 0
grep -q "plain/share/doc/README" "$workspace/out" || fail "dry run: README not listed"
intact "dry run" "$workspace/plain"
run "$workspace/plain/uninstall" -batch
expect_status "batch removal" 0
gone "batch removal" plain

echo "== a product logged with relative paths is removed after a move"
product moved --relative
mv "$workspace/moved" "$workspace/moved-elsewhere"
run "$workspace/moved-elsewhere/uninstall" -batch
expect_status "relative log" 0
gone "relative log" moved-elsewhere

echo "== no answer to the question: nothing removed"
product unanswered
status=0
(cd / && $runner "$workspace/unanswered/uninstall") </dev/null >"$workspace/out" 2>&1 || status=$?
expect_status "no answer" 3
intact "no answer" "$workspace/unanswered"

echo "== a logged program is running: refused, nothing removed"
product busy
cp "$(command -v sleep)" "$workspace/busy/bin/sleeper"
run "$mkinstalllog" --with-uninstaller="$uninstall" --product "Smoke" --language 2 "$workspace/busy"
"$workspace/busy/bin/sleeper" 60 &
sleeper=$!
run "$workspace/busy/uninstall" -batch
expect_status "program in use" 1
kill "$sleeper"
wait "$sleeper" 2>/dev/null || true
sleeper=
intact "program in use" "$workspace/busy"

echo "== a corrupt log: refused, nothing removed"
product corrupt
printf 'not a log\n' >"$workspace/corrupt/install.log"
run "$workspace/corrupt/uninstall" -batch
expect_status "corrupt log" 255
intact "corrupt log" "$workspace/corrupt"

if [ -n "$hook_ok" ] && [ -n "$hook_fail" ]; then
    echo "== a hook library that agrees, and one that refuses"
    product hooked
    cp "$hook_ok" "$workspace/hooked/bin/hook.so"
    run "$mkinstalllog" --with-uninstaller="$uninstall" --product "Smoke" --language 2 \
        --hook bin/hook.so "$workspace/hooked"
    run "$workspace/hooked/uninstall" -batch
    expect_status "hook agrees" 0
    gone "hook agrees" hooked

    product refused
    cp "$hook_fail" "$workspace/refused/bin/hook.so"
    run "$mkinstalllog" --with-uninstaller="$uninstall" --product "Smoke" --language 2 \
        --hook bin/hook.so "$workspace/refused"
    run "$workspace/refused/uninstall" -batch
    expect_status "hook refuses" 255
    intact "hook refuses" "$workspace/refused"
fi

if [ $failures -ne 0 ]; then
    echo "smoke: $failures failures" >&2
    exit 1
fi
echo "smoke: every case passed"
