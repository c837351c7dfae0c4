# SPDX-License-Identifier: MIT
# Thin wrapper over CMake. `make demo` builds the two programs and shows them
# at work; `make test` configures, builds and runs every test. Both install
# the Debian packages they need first (as root; otherwise they name them).
# ARCH=arm64 cross-builds the shipped programs (and `make deb` the package)
# for 64-bit Arm with Debian's cross toolchain, in build-arm64/; `make
# older-system ARCH=arm64` runs them under qemu-user.
# Only from the command line: some environments export ARCH for other tools.
ifneq ($(origin ARCH),command line)
ARCH :=
endif
ifeq ($(ARCH),arm64)
BUILD ?= build-arm64
CROSS_FLAGS = -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/aarch64-linux-gnu.cmake -DUNINSTALL_TESTS=OFF
else ifneq ($(ARCH),)
ifneq ($(ARCH),$(shell dpkg --print-architecture 2>/dev/null))
$(error ARCH=$(ARCH): only arm64 is cross-built)
endif
endif
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=
# Developer targets turn warnings into errors; a plain build does not.

.PHONY: all build programs older-system check-floor deps-demo deps-test test test-sanitize valgrind tsan demo bench bench-build fuzz \
    install install-strip deb clean format format-check
SHELL := /bin/bash

all: build

deps-demo:
	@tools/setup-deps.sh demo

deps-test:
	@tools/setup-deps.sh test

$(BUILD)/CMakeCache.txt:
	$(if $(CROSS_FLAGS),@tools/setup-deps.sh $(ARCH))
	cmake -S . -B $(BUILD) $(CROSS_FLAGS) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Only uninstall and mkinstalllog: no tests, locales or hook libraries.
programs: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target uninstall mkinstalllog

test: deps-test
	cmake --preset default -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

$(SANITIZE_BUILD)/CMakeCache.txt:
	cmake --preset sanitize -B $(SANITIZE_BUILD) $(CMAKE_FLAGS)

test-sanitize: $(SANITIZE_BUILD)/CMakeCache.txt
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# Memory checking of the real programs: the end-to-end cases run every
# program they start (the uninstaller copies in the product directories,
# mkinstalllog) under memcheck, one log per process; the run fails on any
# memory error or definite leak. The cases that read the process table are
# left out, since there every program shows up as valgrind rather than as
# itself (so is the one that starts a program through unshare), and so is
# the race that runs mkinstalllog a hundred times (its memory is covered by
# the other mkinstalllog cases), and so are the three whose hook processes
# are killed on purpose (a process killed so leaves no summary), and those
# that run a script hook (the hook's child replaces itself with the script,
# and memcheck, which does not follow an exec, leaves its log without a
# summary; the same child code runs library hooks, which stay in). The logs
# go to a fresh directory under /tmp (or VALGRIND_LOGS): the unprivileged
# cases write theirs there too, and the build tree may lie in a directory
# that other users cannot enter.
VALGRIND_SUITES = Dialogue|Errors|Hooks|Languages|Mkinstalllog|Options|Unprivileged|Checks
VALGRIND_SKIP = Checks\.(RunningProgramBlocksWhateverNameStartedIt|OwnExecutableIsNeverReportedAsRunning|ProgramRunningInsideARecursiveItemBlocks|ProgramRunningThroughABindMountOfATreeIsNotSeen)|Mkinstalllog\.SwappingADirectoryForALinkNeverLogsItsTarget|Hooks\.(ProcessLeftByTheHookEndsWithTheCall|KilledRunTakesItsHooksProcessesWithIt|KilledRunTakesItsScriptAlong|ScriptHook.*|ProcessLeftByAScriptEndsWithTheCall)
VALGRIND = valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
    --suppressions=$(CURDIR)/tools/memcheck.supp \
    --show-leak-kinds=definite --num-callers=30

valgrind: build
	set -e; logs=$${VALGRIND_LOGS:-$$(mktemp -d /tmp/uninstall-memcheck.XXXXXX)}; \
	mkdir -p "$$logs"; chmod 1777 "$$logs"; echo "memcheck logs: $$logs"; \
	UNINSTALL_E2E_WRAPPER="$(VALGRIND) --log-file=$$logs/%p.log" ctest --test-dir $(BUILD) \
	    --output-on-failure -j $(JOBS) --timeout 600 -R '^($(VALGRIND_SUITES))\.' -E '$(VALGRIND_SKIP)'; \
	tools/memcheck-verdict.sh "$$logs"

# Data races in the rollback thread, the removal threads it starts, and the
# hand-over to the main thread: the unit tests that start them (the removal's
# with several threads), then the end-to-end cases with the uninstaller
# itself built with ThreadSanitizer (a report makes it exit with a status of
# its own, so the case fails), the removal's suites among them.
TSAN_BUILD ?= build-tsan
TSAN_TESTS ?= Thread.*:RollbackerThreadTest.*:RollbackStopTest.*:RollbackTest.*:ParallelRemoval*:KeepRulesTest.*:FilterTest.PrefetchedStatuses*:FilterTest.ScriptsHeldOpen*
TSAN_E2E_SUITES ?= $(VALGRIND_SUITES)|Faults|Keep|Signals|Report|Trust
TSAN_ENV = TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

$(TSAN_BUILD)/CMakeCache.txt:
	cmake --preset tsan -B $(TSAN_BUILD) $(CMAKE_FLAGS)

tsan: $(TSAN_BUILD)/CMakeCache.txt
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target unit_tests e2e_tests
	LOCPATH=$(abspath $(TSAN_BUILD))/locale $(TSAN_ENV) \
	    $(TSAN_BUILD)/tests/unit_tests --gtest_filter='$(TSAN_TESTS)'
	$(TSAN_ENV) ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) \
	    -R '^($(TSAN_E2E_SUITES))\.'

# Fuzzing: every target for FUZZ_SECONDS (or FUZZ_RUNS executions when set),
# starting from the seed corpus in fuzz/corpus; new inputs go to the build
# tree, crashes to $(FUZZ_BUILD)/artifacts.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_RUNS ?=
FUZZ_TARGETS = logger_load normalize_path format_wide native_text record_line
FUZZ_LIMIT = $(if $(FUZZ_RUNS),-runs=$(FUZZ_RUNS),-max_total_time=$(FUZZ_SECONDS))

$(FUZZ_BUILD)/CMakeCache.txt:
	cmake --preset fuzz -B $(FUZZ_BUILD) $(CMAKE_FLAGS)

fuzz: $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	mkdir -p $(FUZZ_BUILD)/artifacts
	set -e; for t in $(FUZZ_TARGETS); do \
	    mkdir -p $(FUZZ_BUILD)/corpus/$$t; \
	    dict=; [ $$t = logger_load ] && dict=-dict=fuzz/dict/install_log.dict; \
	    echo "== fuzz_$$t"; \
	    $(FUZZ_BUILD)/fuzz/fuzz_$$t $$dict $(FUZZ_LIMIT) -print_final_stats=1 \
	        -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$t- \
	        $(FUZZ_BUILD)/corpus/$$t fuzz/corpus/$$t 2>&1 | tail -n 12; \
	    test $${PIPESTATUS[0]} -eq 0; \
	done

# Lays out a small sample product in a temporary directory and uninstalls it.
demo: deps-demo
	$(MAKE) --no-print-directory programs
	sh doc/demo.sh $(BUILD)

# The shipped programs need no glibc newer than 2.17 and no library beyond
# it (tools/check-glibc-floor.sh).
check-floor: programs
	tools/check-glibc-floor.sh $(BUILD)/uninstall $(BUILD)/tools/mkinstalllog

# The demo and the smoke cases (tools/smoke.sh) in a Debian 11 root (glibc
# 2.31) made with debootstrap and kept in /var/cache/uninstall-ci
# (OLDER_FRESH=1 for a new one); needs root. With ARCH=arm64 the smoke cases
# run the Arm programs there under qemu-user, on bullseye's arm64 C library.
older-system: check-floor
	@tools/setup-deps.sh older-system
	$(if $(CROSS_FLAGS),@tools/setup-deps.sh $(ARCH))
	tools/older-system.sh $(BUILD)/uninstall $(BUILD)/tools/mkinstalllog $(ARCH)

# Installs mkinstalllog (bin/), the uninstaller template (lib/uninstall/),
# the manual pages (share/man/man1/), the report schema and the Ansible
# example (share/doc/mkinstalllog/) and the CMake package configuration
# (share/cmake/mkinstalllog/) under $(DESTDIR)$(PREFIX), stripped: the
# template is copied into every product.
install: programs
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

install-strip: install

# The Debian source and binary packages, built from a copy of the committed
# tree so that the work tree stays clean; they go to $(DEB_OUT). With
# ARCH=arm64, the binary package cross-built for 64-bit Arm.
DEB_OUT ?= $(CURDIR)/build-deb

deb:
	@tools/setup-deps.sh deb
	$(if $(CROSS_FLAGS),@tools/setup-deps.sh deb-$(ARCH))
	tools/build-deb.sh "$(DEB_OUT)" $(ARCH)

# Benchmarks: Google Benchmark for the log reader plus whole-command timings;
# writes bench/RESULTS.md. Optimised build without tests.
BENCH_BUILD ?= build-bench

bench: bench-build
	python3 bench/run.py $(BENCH_BUILD)

# The benchmarks built, not run (what CI does).
bench-build:
	@tools/setup-deps.sh bench
	cmake --preset bench -B $(BENCH_BUILD) $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target benchmarks

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

# Fails when a source differs from .clang-format's layout.
format-check:
	git ls-files '*.h' '*.cpp' | xargs clang-format --dry-run -Werror

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(TSAN_BUILD) $(DEB_OUT)
