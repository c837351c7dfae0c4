#!/bin/sh
# SPDX-License-Identifier: MIT
# The CMake package configuration at work: a small CMake project finds the
# installed mkinstalllog and calls mkinstalllog_install(); its installation,
# staged (DESTDIR) and in place, leaves install.log and the uninstaller in
# the product directory and in install_manifest.txt, and the uninstaller
# then removes exactly what was installed.
#
# Usage: cmake_package_test.sh BUILD_DIR
set -eu
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/uninstall-cmake-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The tools, installed as a package would install them.
tools=$work/tools
cmake --install "$build" --prefix "$tools" >/dev/null

# A product with a program, data in a subdirectory, a file installed outside
# its directory, a data directory it fills while it runs, a plugin that a
# subdirectory of the project installs, and a hook script that says it ran.
project=$work/project
mkdir -p "$project"
cat >"$project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.22)
project(hello VERSION 1.0 LANGUAGES NONE)
find_package(mkinstalllog 1 REQUIRED)
install(PROGRAMS hello DESTINATION bin)
install(FILES README DESTINATION share/doc/hello)
install(DIRECTORY DESTINATION var/cache)
install(FILES hello.conf DESTINATION ${OUTSIDE})
install(PROGRAMS prerm DESTINATION libexec/hello)
mkinstalllog_install(PRODUCT "Hello World" LANGUAGE 2 HOOK libexec/hello/prerm
                     RECURSIVE var/cache CONFIG hello.conf)
# Install rules that come after the call are logged too.
add_subdirectory(plugin)
CMAKE
mkdir "$project/plugin"
echo 'install(FILES plugin.so DESTINATION lib/hello)' >"$project/plugin/CMakeLists.txt"
echo plugin >"$project/plugin/plugin.so"
printf '#!/bin/sh\necho hello\n' >"$project/hello"
printf '#!/bin/sh\necho "$UNINSTALL_PRODUCT" >"$UNINSTALL_DIRECTORY/../prerm-ran"\n' >"$project/prerm"
echo readme >"$project/README"
echo greeting=hello >"$project/hello.conf"

product=$work/opt/hello
outside=$work/etc
cmake -S "$project" -B "$work/build" -DCMAKE_PREFIX_PATH="$tools" \
    -DCMAKE_INSTALL_PREFIX="$product" -DOUTSIDE="$outside" >"$work/configure.out" 2>&1 ||
    fail "configure: $(cat "$work/configure.out")"

check_installed() {  # check_installed HOW
    for path in bin/hello share/doc/hello/README install.log install.log.record uninstall; do
        [ -e "$product/$path" ] || fail "$1: $path was not installed"
    done
    grep -qx ".*/opt/hello/uninstall" "$work/build/install_manifest.txt" ||
        fail "$1: the uninstaller is not in install_manifest.txt"
    grep -qx ".*/opt/hello/install.log" "$work/build/install_manifest.txt" ||
        fail "$1: the log is not in install_manifest.txt"
    grep -qx ".*/opt/hello/install.log.record" "$work/build/install_manifest.txt" ||
        fail "$1: the content record is not in install_manifest.txt"
    grep -q "^file config [0-9]* [0-9a-f]* $outside/hello.conf\$" "$product/install.log.record" ||
        fail "$1: the record does not mark hello.conf as configuration"
    out=$(cd / && LC_ALL=C "$product/uninstall" --dry-run) || fail "$1: dry run: $out"
    case $out in
    *stage*) fail "$1: the log names the staging tree: $out" ;;
    esac
    for line in "file $outside/hello.conf" "recursivedirectory $product/var/cache" \
        "file $product/lib/hello/plugin.so" "directory $product/lib/hello" \
        "file $product/install.log.record" "file $product/install.log" \
        "file $product/uninstall" "directory $product"; do
        printf '%s\n' "$out" | grep -qx "$line" || fail "$1: the log lacks '$line': $out"
    done
    # What the product made while in use goes with it.
    echo entry >"$product/var/cache/made-at-run-time"
    out=$(cd / && LC_ALL=C "$product/uninstall" -batch) || fail "$1: uninstall -batch: $out"
    [ ! -e "$product" ] || fail "$1: the product was not removed"
    [ "$(cat "$work/opt/prerm-ran" 2>/dev/null)" = "Hello World" ] ||
        fail "$1: the hook script did not run"
    rm "$work/opt/prerm-ran"
    [ ! -e "$outside/hello.conf" ] || fail "$1: the file outside the product was not removed"
    [ -d "$outside" ] || fail "$1: the directory outside the product was removed"
}

cmake --install "$work/build" >"$work/install.out" 2>&1 ||
    fail "install: $(cat "$work/install.out")"
check_installed "in place"

stage=$work/stage
DESTDIR=$stage cmake --install "$work/build" >"$work/install.out" 2>&1 ||
    fail "staged install: $(cat "$work/install.out")"
[ ! -e "$product" ] || fail "the staged install wrote outside the staging tree"
# The installation: the staged tree copied to its place.
cp -a "$stage$product" "$product"
cp -a "$stage$outside/hello.conf" "$outside/"
check_installed "staged"
[ -e "$stage$product/uninstall" ] || fail "the removal reached into the staging tree"
echo "cmake package: 2 passed, 0 failed"
