#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs every benchmark of the uninstaller and writes bench/RESULTS.md.

usage: bench/run.py BUILD_DIR
       bench/run.py --syscalls BUILD_DIR [FILES]

The second form only counts the system calls of `uninstall -batch` on a tree
of FILES empty files (default 20,000) with strace, prints them per item, and
fails when they exceed the target: the first form's row of system calls per
item, quickly, from any build (it needs no benchmark build).

Each figure is a ratio measured side by side in one run: the contenders take
turns, their order rotating from one repetition to the next, and the median
over the repetitions is quoted. These machines are shared and noisy, so
absolute times are given for orientation only.
"""
import datetime
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile

REPS = int(os.environ.get("BENCH_REPS", "3"))
# System calls per removed item: one status query that answers every check,
# and the removal itself, with a little left for the run's fixed costs.
SYSCALLS_PER_ITEM = 2.05
# The removal runs on every core: `uninstall -batch` against `rm -rf`, which
# uses one.
RM_TARGET = 0.75
# A test's exit status that CTest counts as skipped.
SKIPPED = 77
# Log reading is cheap to repeat and its figures swing most with the
# machine's memory traffic: on a virtual machine a run that meets memory the
# host has taken back pays a fault per page, a fifth more time at a million
# items. Ten interleaved rounds give a median that no one such run moves.
READING_REPS = max(REPS, 10)
# A million files take a minute or so to lay out for each contender.
MILLION_REPS = int(os.environ.get("BENCH_MILLION_REPS", "1"))
HERE = os.path.dirname(os.path.abspath(__file__))
# Figures of earlier versions, kept with each run's results for comparison.
EARLIER = [
    "- empty-file tree, before one status query served both checks: `uninstall -batch` "
    "1.75x and 1.95x `rm -rf` (100,000 files, two runs), three calls per item "
    "(`newfstatat` for the running check, `faccessat2` for the removability check, "
    "`unlink`); with removal relative to the directory and a `statx` for removability: "
    "3.03 calls per item (10,000 files)",
    "- today's tree, 100,000 files: 0.97x and 1.04x `rm -rf` in earlier runs",
    "- empty-file tree, with one status query per item but every query on one thread: "
    "1.31x to 1.45x `rm -rf` (a `statx` costs 2.3 us here, 0.28x of `rm -rf`'s whole run)",
    "- in-use check, reading every process's directory link and every status query on one "
    "thread: 2.13x to 2.27x the maps reading; with the directory read only when needed: "
    "1.97x and 1.98x",
    "- log reading, median of 5 rounds: 1,000,000 items 9.8x to 13x the 100,000-item time "
    "from one run to the next on an unchanged reader",
    "- where the 0.75x target is missed (empty-file tree, 100,000 files, 2 cores, 2026-12-18): "
    "the whole run 0.68 s against `rm -rf` 0.85 s; the checks, which must end before the "
    "first removal, take 0.21 s (one `statx` an item on two threads, 49,104 and 51,200 "
    "queries); the removal 0.47 s on two threads (47,051 and 53,052 unlinks), as fast as two "
    "`rm -rf` on the two halves of the tree (0.47 s); on one core the run takes 1.11 s; "
    "72% of the samples are in the kernel (unlink and statx), 16% in the program",
    "- where the time beyond the floor goes (empty-file tree, 2 cores, sampled, "
    "2026-12-18): 1,000,000 files: reading the log 0.3 s, the log's own checks 0.2 s, the "
    "status queries on two threads 1.4 s, the judgement of every item on one thread 0.4 s, "
    "the removal 4.5 s with its plan holding one of the two threads for its first 0.6 s; "
    "100,000 files: 0.03, 0.025, 0.175, 0.045 and 0.58 s. A fresh page costs 10 to 13 us "
    "to touch here (the host takes freed memory back), about 3 ms a megabyte: the log's "
    "text alone (159 MB at a million files) costs a tenth of the run",
]


def find(build, name):
    for root, _, files in os.walk(build):
        if name in files and os.access(os.path.join(root, name), os.X_OK):
            return os.path.join(root, name)
    sys.exit(f"{name} not found under {build}: build it first")


def empty_tree(root, files, per_directory=1000):
    """`files` empty files, `per_directory` to a directory, every 100th a
    symbolic link to the file before it: a tree where the file system's work
    is least and every system call of the remover shows."""
    for i in range(files):
        directory = os.path.join(root, f"dir{i // per_directory}")
        if i % per_directory == 0:
            os.makedirs(directory)
        path = os.path.join(directory, f"file{i}")
        if i % 100 == 99:
            os.symlink(f"file{i - 1}", path)
        else:
            os.close(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644))
    return root


def make_product(root, uninstall, mkinstalllog, env):
    """Copies the uninstaller into `root` and logs the tree; returns the
    number of items logged."""
    shutil.copy2(uninstall, os.path.join(root, "uninstall"))
    # Without a content record: the targets are the removal's, against tools
    # that read no file; comparing content costs a status query per item and
    # a read of every file of its recorded size on top.
    subprocess.run([mkinstalllog, "--no-record", "--product", "Bench", "--language", "2", root],
                   check=True, env=env)
    with open(os.path.join(root, "install.log"), "rb") as f:
        # The seventh line of the header is the number of items.
        head = f.read(4 * 512).decode("utf-32-le", errors="replace").split("\n")
    return int(head[6])


def isolation():
    """The unshare command that gives a run a PID namespace of its own."""
    isolate = ["unshare", "--pid", "--fork", "--mount-proc"]
    if os.geteuid() != 0:
        isolate[1:1] = ["--user", "--map-root-user"]
    return isolate


def count_syscalls(uninstall, mkinstalllog, work, files, env):
    """System calls of `uninstall -batch` over the whole run (every thread),
    per logged item, on an empty-file tree of `files` files. The process
    table costs a few calls per process, however many items there are: the
    run gets a PID namespace of its own, so that the figure is the
    program's and not the machine's."""
    root = empty_tree(os.path.join(work, "counted"), files)
    items = make_product(root, uninstall, mkinstalllog, env)
    trace = os.path.join(work, "strace.out")
    isolate = isolation()
    subprocess.run(isolate + ["strace", "-c", "-f", "-o", trace,
                              os.path.join(root, "uninstall"), "-batch"],
                   check=True, env=env, cwd=work, stdout=subprocess.DEVNULL)
    if os.path.exists(root):
        sys.exit("uninstall -batch left the counted tree behind")
    with open(trace) as f:
        total = next(line for line in f if line.rstrip().endswith(" total"))
    return int(total.split()[3]) / items


def syscalls_main(args):
    if not args or len(args) > 2:
        sys.exit(__doc__)
    build = os.path.abspath(args[0])
    files = int(args[1]) if len(args) == 2 else 20000
    for tool in ("strace", "unshare"):
        if shutil.which(tool) is None:
            print(f"skipped: {tool} is not installed (the count needs it)")
            sys.exit(SKIPPED)
    # In a chroot whose root is not a mount point, /proc cannot be mounted
    # privately: the count would be the machine's, so there is none.
    probe = subprocess.run(isolation() + ["true"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, text=True)
    if probe.returncode != 0:
        print(f"skipped: no PID namespace with its own /proc here "
              f"({probe.stderr.strip()})")
        sys.exit(SKIPPED)
    env = dict(os.environ, LC_ALL="C.UTF-8")
    work = tempfile.mkdtemp(prefix="uninstall-syscalls.", dir=os.environ.get("BENCH_DIR", "/tmp"))
    try:
        per_item = count_syscalls(find(build, "uninstall"), find(build, "mkinstalllog"), work,
                                  files, env)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{per_item:.3f} system calls per item on {files:,} empty files "
          f"(target {SYSCALLS_PER_ITEM})")
    sys.exit(0 if per_item <= SYSCALLS_PER_ITEM else 1)


class Bench:
    def __init__(self, build, work):
        self.build = build
        self.work = work
        self.uninstall = find(build, "uninstall")
        self.mkinstalllog = find(build, "mkinstalllog")
        self.tool = find(build, "benchtool")
        self.logger_bench = find(build, "logger_bench")
        self.env = dict(os.environ, LC_ALL="C.UTF-8")
        self.serial = 0

    def fresh(self, name):
        self.serial += 1
        path = os.path.join(self.work, f"{name}-{self.serial}")
        return path

    def run(self, *cmd):
        """Runs cmd; returns (seconds, peak RSS in KiB, exit status)."""
        out = os.path.join(self.work, "timing")
        if os.path.exists(out):
            os.remove(out)
        subprocess.run([self.tool, "run", out, *cmd], check=True, env=self.env, cwd=self.work)
        with open(out) as f:
            ns, rss, status = f.read().split()
        return int(ns) / 1e9, int(rss), int(status)

    def product(self, files, executable=False, record=False):
        """A product directory of `files` entries with its log and uninstaller
        (and, with `record`, its content record)."""
        root = self.fresh("product")
        args = [self.tool, "tree", root, str(files)] + (["exec"] if executable else [])
        subprocess.run(args, check=True)
        shutil.copy2(self.uninstall, os.path.join(root, "uninstall"))
        subprocess.run([self.mkinstalllog] + ([] if record else ["--no-record"]) +
                       ["--product", "Bench", "--language", "2", root],
                       check=True, env=self.env)
        return root

    def plain_tree(self, files, empty=False):
        root = self.fresh("tree")
        if empty:
            return empty_tree(root, files)
        subprocess.run([self.tool, "tree", root, str(files)], check=True)
        return root

    def empty_product(self, files):
        root = empty_tree(self.fresh("product"), files)
        make_product(root, self.uninstall, self.mkinstalllog, self.env)
        return root

    # Log reading: Logger::load against reading and splitting the same file.
    # logger_bench's medians, in milliseconds, by (benchmark, items).
    def reading_medians(self, *filters):
        out = os.path.join(self.work, "logger.json")
        subprocess.run([self.logger_bench, f"--benchmark_repetitions={READING_REPS}",
                        "--benchmark_enable_random_interleaving=true",
                        "--benchmark_report_aggregates_only=true",
                        f"--benchmark_out={out}", "--benchmark_out_format=json", *filters],
                       check=True, env=dict(self.env, BENCH_DIR=self.work),
                       stdout=subprocess.DEVNULL)
        with open(out) as f:
            data = json.load(f)
        medians = {}
        for b in data["benchmarks"]:
            if b.get("aggregate_name") == "median":
                name, n = b["run_name"].split("/")
                medians[(name, int(n))] = b["real_time"]
        return medians

    def log_reading(self):
        medians = self.reading_medians()
        rows = []
        for n in (1000, 10000, 100000, 1000000):
            load, base = medians[("BM_LoggerLoad", n)], medians[("BM_ReadAndSplit", n)]
            rows.append((n, load, base, load / base))
        # The scaling from a run of the reader alone: between its rounds above,
        # the baseline's million small strings are made and freed, and the
        # heap they leave moves the next round's figure by a tenth.
        alone = self.reading_medians("--benchmark_filter=BM_LoggerLoad/(100000|1000000)$")
        scaling = alone[("BM_LoggerLoad", 1000000)] / alone[("BM_LoggerLoad", 100000)]
        fault_ns = int(subprocess.run([self.tool, "faultcost"], check=True,
                                      capture_output=True, text=True).stdout)
        return rows, scaling, fault_ns

    # Whole uninstall against rm -rf and against xargs rm + rmdir of the list.
    # `empty`: the empty-file tree, where the file system's share is least.
    # Beside them the floor: what a remover that queries every entry before
    # it removes any takes on two threads, system calls alone (benchtool
    # floor), the bound for a program that must check before it removes.
    def whole_uninstall(self, n, empty=False, reps=None, record=False):
        contenders = ["uninstall", "rm", "xargs", "floor"]
        times = {c: [] for c in contenders}
        ratios_rm, ratios_xargs, ratios_floor, floor_rm = [], [], [], []
        # The empty-file tree is quick to make and remove, and its ratio rests
        # on a second or so of each contender: it gets a few more rounds.
        if reps is None:
            reps = max(REPS, 5) if empty else REPS
        for rep in range(reps):
            product = self.empty_product(n) if empty else self.product(n, record=record)
            tree = self.plain_tree(n, empty)
            listed = self.plain_tree(n, empty)
            bound = self.plain_tree(n, empty)
            bound_list = os.path.join(self.work, "floor.lst")
            with open(bound_list, "wb") as f:
                subprocess.run(["find", bound, "-depth", "-mindepth", "1"], check=True, stdout=f)
            files = os.path.join(self.work, "files.lst")
            dirs = os.path.join(self.work, "dirs.lst")
            with open(files, "wb") as f:
                subprocess.run(["find", listed, "-depth", "(", "-type", "f", "-o", "-type", "l",
                                ")", "-print0"], check=True, stdout=f)
            with open(dirs, "wb") as f:
                subprocess.run(["find", listed, "-depth", "-type", "d", "-print0"], check=True,
                               stdout=f)
            order = contenders[rep % 4:] + contenders[:rep % 4]
            got = {}
            for c in order:
                # Each starts on a file system with nothing left to write: the
                # journal of the trees made, or of the one removed just before,
                # is not charged to whoever comes next.
                subprocess.run(["sync"])
                if c == "uninstall":
                    got[c] = self.run(os.path.join(product, "uninstall"), "-batch")
                    if got[c][2] != 0 or os.path.exists(product):
                        sys.exit(f"uninstall -batch failed (status {got[c][2]})")
                elif c == "rm":
                    got[c] = self.run("rm", "-rf", tree)
                elif c == "floor":
                    out = subprocess.run([self.tool, "floor", bound_list], check=True,
                                         capture_output=True, text=True).stdout
                    got[c] = (sum(int(ns) for ns in out.split()) / 1e9, 0, 0)
                    os.rmdir(bound)
                else:
                    got[c] = self.run("sh", "-c", f"xargs -0 rm -f < {files} && "
                                                  f"xargs -0 rmdir < {dirs}")
                    if os.path.exists(listed):
                        sys.exit("xargs removal left the tree behind")
            for c in contenders:
                times[c].append(got[c][0])
            ratios_rm.append(got["uninstall"][0] / got["rm"][0])
            ratios_xargs.append(got["uninstall"][0] / got["xargs"][0])
            ratios_floor.append(got["uninstall"][0] / got["floor"][0])
            floor_rm.append(got["floor"][0] / got["rm"][0])
        return ({c: statistics.median(v) for c, v in times.items()},
                statistics.median(ratios_rm), statistics.median(ratios_xargs),
                statistics.median(ratios_floor), statistics.median(floor_rm))

    # The running check: 1,000 executables against 10, both with --dry-run.
    def running_check(self):
        big = self.product(1000, executable=True)
        small = self.product(10, executable=True)
        listing = os.path.join(self.work, "exec.lst")
        with open(listing, "w") as f:
            for root, _, names in os.walk(big):
                for name in names:
                    f.write(os.path.join(root, name) + "\n")
        stat_ns = int(subprocess.run([self.tool, "statcost", listing], check=True,
                                     capture_output=True, text=True).stdout)
        t_big, t_small = [], []
        for rep in range(REPS * 2):
            pair = [(big, t_big), (small, t_small)]
            for root, sink in (pair if rep % 2 == 0 else pair[::-1]):
                seconds, _, status = self.run(os.path.join(root, "uninstall"), "--dry-run")
                if status != 0:
                    sys.exit(f"--dry-run exited {status}")
                sink.append(seconds)
        big_s, small_s = statistics.median(t_big), statistics.median(t_small)
        budget = 2 * small_s + 990 * stat_ns / 1e9
        return big_s, small_s, stat_ns, budget

    def listing(self, root, name):
        path = os.path.join(self.work, name)
        with open(path, "w") as f:
            for top, dirs, names in os.walk(root):
                for entry in names + dirs:
                    f.write(os.path.join(top, entry) + "\n")
        return path

    # The in-use check over 1,000 logged executables against a process table
    # of 500 more processes, and one read of every process's maps file.
    def in_use_check(self):
        root = self.fresh("executables")
        subprocess.run([self.tool, "tree", root, "1000", "exec"], check=True)
        listed = self.listing(root, "inuse.lst")
        return self.cost_with_processes("inusecost", listed, [["sleep", "600"]] * 500)

    # The in-use check of 100 recursive items against 500 processes, 50 of
    # which run a program copied into each of 10 of the trees.
    def tree_check(self):
        root = self.fresh("trees")
        trees = []
        programs = []
        for i in range(100):
            tree = os.path.join(root, f"runtime{i}")
            os.makedirs(os.path.join(tree, "bin"))
            trees.append(tree)
            if i % 10 == 0:
                program = os.path.join(tree, "bin", "sleeper")
                shutil.copy2(shutil.which("sleep"), program)
                programs.append(program)
        listed = os.path.join(self.work, "trees.lst")
        with open(listed, "w") as f:
            f.write("".join(t + "\n" for t in trees))
        return self.cost_with_processes(
            "treecost", listed, [[programs[i % len(programs)], "600"] for i in range(500)])

    # benchtool's `cost` over `listed` while the processes `commands` run:
    # "<check ns> <maps ns>".
    def cost_with_processes(self, cost, listed, commands):
        processes = [subprocess.Popen(command) for command in commands]
        try:
            return tuple(map(int, subprocess.run(
                [self.tool, cost, listed], check=True, capture_output=True,
                text=True, env=self.env).stdout.split()))
        finally:
            for p in processes:
                p.kill()
            for p in processes:
                p.wait()

    def syscalls(self, n):
        work = self.fresh("syscalls")
        os.makedirs(work)
        return count_syscalls(self.uninstall, self.mkinstalllog, work, n, self.env)

    # The removability check of a 100,000-item product against the one
    # write-access query per item that the earlier check made.
    def removability_check(self):
        listed = self.listing(self.plain_tree(100000), "remove.lst")
        check_ns, access_ns = map(int, subprocess.run(
            [self.tool, "removecost", listed], check=True, capture_output=True,
            text=True, env=self.env).stdout.split())
        return check_ns, access_ns

    # Peak memory of --dry-run on a log of a million items.
    def memory(self):
        root = self.fresh("million")
        os.makedirs(root)
        shutil.copy2(self.uninstall, os.path.join(root, "uninstall"))
        log = os.path.join(root, "install.log")
        subprocess.run([self.tool, "millionlog", log, root, "1000000"], check=True)
        size_kib = os.path.getsize(log) / 1024
        seconds, rss, status = self.run(os.path.join(root, "uninstall"), "--dry-run")
        if status != 0:
            sys.exit(f"--dry-run on the million-item log exited {status}")
        return size_kib, rss, seconds


def removal_threads():
    try:
        cores = len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        cores = os.cpu_count() or 1
    return max(1, min(cores, 4))


def verdict(ok):
    return "met" if ok else "**not met**"


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--syscalls":
        syscalls_main(sys.argv[2:])
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="uninstall-bench.", dir=os.environ.get("BENCH_DIR", "/tmp"))
    load_before = os.getloadavg()
    try:
        b = Bench(build, work)
        print("log reading ...", flush=True)
        reading, scaling, fault_ns = b.log_reading()
        whole = {}
        for n in (10000, 100000):
            print(f"whole uninstall, {n} files ...", flush=True)
            whole[n] = b.whole_uninstall(n)
        print("whole uninstall, 100000 files with a content record ...", flush=True)
        recorded = b.whole_uninstall(100000, record=True)
        print("whole uninstall, 100000 empty files ...", flush=True)
        empty = b.whole_uninstall(100000, empty=True)
        print("whole uninstall, 1000000 empty files ...", flush=True)
        million = b.whole_uninstall(1000000, empty=True, reps=MILLION_REPS)
        print("system calls ...", flush=True)
        calls = b.syscalls(100000)
        print("running check ...", flush=True)
        big_s, small_s, stat_ns, budget = b.running_check()
        print("in-use check ...", flush=True)
        inuse_ns, maps_ns = b.in_use_check()
        print("in-use check below recursive items ...", flush=True)
        tree_ns, tree_maps_ns = b.tree_check()
        print("removability check ...", flush=True)
        remove_ns, access_ns = b.removability_check()
        print("memory ...", flush=True)
        size_kib, rss_kib, mem_s = b.memory()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    load_after = os.getloadavg()

    cpu = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next(l.split(":", 1)[1].strip() for l in f if l.startswith("model name"))
    except (OSError, StopIteration):
        pass
    lines = [
        "# Benchmark results",
        "",
        f"- date: {datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC",
        f"- machine: {platform.node()}, {os.cpu_count()} cores, {cpu}, {platform.system()} "
        f"{platform.release()}",
        f"- repetitions: {REPS}, log reading {READING_REPS}, empty-file tree {max(REPS, 5)} "
        "(median quoted; contenders alternate within each repetition, and each removal "
        "starts after a `sync`)",
        f"- load average (1 min) at the start: {load_before[0]:.2f}, at the end: "
        f"{load_after[0]:.2f}; the machine may be shared with other work, so absolute "
        "times swing and the ratios are what counts",
        "",
        "## Log reading (Logger::load against read-and-split of the same file)",
        "",
        "| items | load (ms) | read and split (ms) | ratio |",
        "|---:|---:|---:|---:|",
    ]
    for n, load, base, ratio in reading:
        lines.append(f"| {n:,} | {load:.2f} | {base:.2f} | {ratio:.2f} |")
    r100k = next(r for n, _, _, r in reading if n == 100000)
    lines += ["",
              f"- 100,000 items within 2x the baseline: {r100k:.2f}x, {verdict(r100k <= 2)}",
              f"- 1,000,000 items within 11x the 100,000-item time (a run of the reader "
              f"alone, the two sizes interleaved): {scaling:.2f}x, "
              f"{verdict(scaling <= 11)}",
              "- each contender runs once untimed before it is timed; a first touch of fresh "
              f"memory costs {fault_ns:,} ns per 4 KiB page here; the reader's large blocks ask "
              "for 2 MiB pages, one fault each",
              "",
              "## Whole uninstall (`uninstall -batch`) against the system's tools",
              "",
              "| files | uninstall -batch (s) | rm -rf (s) | xargs rm + rmdir (s) | floor (s) | "
              "vs rm -rf | vs xargs | vs floor | floor vs rm -rf |",
              "|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    def row(label, result):
        t, rr, rx, rf, fr = result
        return (f"| {label} | {t['uninstall']:.3f} | {t['rm']:.3f} | {t['xargs']:.3f} | "
                f"{t['floor']:.3f} | {rr:.2f} | {rx:.2f} | {rf:.2f} | {fr:.2f} |")

    for n, result in whole.items():
        lines.append(row(f"{n:,}", result))
    lines.append(row("100,000 with a content record", recorded))
    rr = recorded[1]
    r, wf, wfr = whole[100000][1], whole[100000][3], whole[100000][4]
    er, ef, efr = empty[1], empty[3], empty[4]
    mr, mfr = million[1], million[4]
    lines += ["", f"- 100,000 files within {RM_TARGET}x `rm -rf`: {r:.2f}x, "
              f"{verdict(r <= RM_TARGET)}",
              "- with a content record (no target: every file of its recorded size is "
              "read and hashed before anything goes, and a changed one is kept): "
              f"{rr:.2f}x `rm -rf`",
              f"- the floor on today's tree, 100,000 files: {wfr:.2f}x `rm -rf`; "
              f"`uninstall -batch` {wf:.2f}x the floor",
              f"- removal threads: {removal_threads()} (the cores this process may run on, "
              "four at most)",
              "",
              "### Empty files (1,000 a directory, every 100th a symbolic link)",
              "",
              "| files | uninstall -batch (s) | rm -rf (s) | xargs rm + rmdir (s) | floor (s) | "
              "vs rm -rf | vs xargs | vs floor | floor vs rm -rf |",
              "|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
              row("100,000", empty),
              row("1,000,000", million),
              "",
              "- floor: a status query of every entry, then every entry unlinked, each on two "
              "threads taking a directory's entries at a time relative to it held open "
              "(`benchtool floor`: system calls alone, no log, no process table, no "
              f"start-up); on the 100,000-file tree it takes {efr:.2f}x `rm -rf` and "
              f"`uninstall -batch` {ef:.2f}x the floor; at 1,000,000 files the floor takes "
              f"{mfr:.2f}x `rm -rf`",
              f"- 100,000 files within {RM_TARGET}x `rm -rf`: {er:.2f}x, "
              f"{verdict(er <= RM_TARGET)}",
              f"- 1,000,000 files ({MILLION_REPS} round{'s' if MILLION_REPS != 1 else ''}) "
              f"within {RM_TARGET}x `rm -rf`: {mr:.2f}x, {verdict(mr <= RM_TARGET)}",
              f"- system calls per item (`strace -c -f`, the whole run, a PID namespace of its "
              f"own): {calls:.3f}, target {SYSCALLS_PER_ITEM}: {verdict(calls <= SYSCALLS_PER_ITEM)}",
              "",
              "## Running check at scale (`--dry-run`, executables of mode 0755)",
              "",
              f"- 1,000 executables: {big_s * 1000:.1f} ms; 10 executables: {small_s * 1000:.1f} ms;"
              f" one stat: {stat_ns} ns",
              f"- target 2 x 10-file run + 990 stat calls = {budget * 1000:.1f} ms: "
              f"{big_s / budget:.2f} of it, {verdict(big_s <= budget)}",
              "",
              "## In-use check (1,000 logged files, 500 more processes)",
              "",
              f"- check: {inuse_ns / 1e6:.1f} ms; reading every process's maps once: "
              f"{maps_ns / 1e6:.1f} ms",
              f"- within 2x the maps reading: {inuse_ns / maps_ns:.2f}x, "
              f"{verdict(inuse_ns <= 2 * maps_ns)}",
              "",
              "## In-use check below recursive items (100 items, 500 more processes)",
              "",
              f"- check: {tree_ns / 1e6:.1f} ms; reading every process's maps once: "
              f"{tree_maps_ns / 1e6:.1f} ms",
              f"- within 2x the maps reading: {tree_ns / tree_maps_ns:.2f}x, "
              f"{verdict(tree_ns <= 2 * tree_maps_ns)}",
              "",
              "## Removability check (100,000 items)",
              "",
              f"- check: {remove_ns / 1e6:.1f} ms; one write-access query per item (the earlier "
              f"check): {access_ns / 1e6:.1f} ms",
              f"- within 1.5x the earlier check: {remove_ns / access_ns:.2f}x, "
              f"{verdict(remove_ns <= 1.5 * access_ns)}",
              "",
              "## Memory (`--dry-run` on a 1,000,000-item log)",
              "",
              f"- log file: {size_kib / 1024:.1f} MiB; peak resident memory: {rss_kib / 1024:.1f} MiB"
              f" ({rss_kib / size_kib:.2f}x the file); {mem_s:.2f} s",
              f"- within 2x the file: {verdict(rss_kib <= 2 * size_kib)}",
              "",
              "## Earlier figures",
              ""] + EARLIER + [""]
    text = "\n".join(lines)
    with open(os.path.join(HERE, "RESULTS.md"), "w") as f:
        f.write(text)
    print(text)


if __name__ == "__main__":
    main()
