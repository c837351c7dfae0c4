// SPDX-License-Identifier: MIT
// The dry run predicts the removal: for each way a product can be in use or
// impossible to remove, the dry run's status, then the real run's status and
// what stayed on disk. Every blocking case blocks both runs with the same
// report line and removes nothing; the cases that may go ahead go ahead.
#include <functional>
#include <memory>

#include "harness.h"

namespace uninstall::test {
namespace {

// /bin is tried before /usr/bin. If neither has the program the bare name is returned, and it is
// left to the caller's use of it to fail.
fs::path systemProgram(const char* name) {
    for (const char* dir : {"/bin/", "/usr/bin/"}) {
        if (fs::exists(std::string(dir) + name)) {
            return std::string(dir) + name;
        }
    }
    return name;
}

constexpr const char* kLoader = "/lib64/ld-linux-x86-64.so.2";

// One case's product, the processes that use it, and the attributes and
// mounts it needs, undone before the product directory goes.
struct Fixture {
    // Declared first and so destroyed last: the destructor's body and the other members are done
    // with the directory before the product goes.
    Product product;
    Log log;
    // Held by pointer so that the references start() hands out stay valid when the vector grows.
    std::vector<std::unique_ptr<Process>> processes;
    std::vector<fs::path> flagged;  // chattr'ed, cleared at the end
    RunOptions options;
    std::string readOnlyMount;  // relative directory bound read-only, or empty
    // Set by a case that cannot run on this system. The test then skips that case alone and goes
    // on with the next.
    std::string skipReason;
    std::string line;  // expected in both runs' output

    // Processes are killed first, so none still uses the product while it is being cleaned up.
    ~Fixture() {
        for (auto& process : processes) {
            process->kill();
        }
        for (const fs::path& path : flagged) {
            RunOptions quiet;
            // Clears both the immutable and the append-only attribute, whichever was set. While
            // either is in place even root cannot delete the entries, and the product directory
            // could not be cleaned up.
            quiet.args = {"-ia", path.string()};
            run(systemProgram("chattr"), quiet);
        }
    }

    // Starts a process that stays alive until the fixture is destroyed, so it is in use during
    // both the dry run and the real one. An empty `input` gives it the null device as standard
    // input; otherwise it reads the file named there.
    Process& start(const fs::path& exe, std::vector<std::string> args,
                   std::map<std::string, std::string> env = {}, std::string input = "") {
        RunOptions start;
        start.args = std::move(args);
        start.stdinDevNull = input.empty();
        start.stdinFile = input;
        for (auto& [name, value] : env) {
            start.env[name] = value;
        }
        processes.push_back(std::make_unique<Process>(exe, start));
        return *processes.back();
    }

    // Waits until `process` maps or opens the file at `relative`.
    bool waitForUse(const Process& process, std::string_view relative) {
        // The kernel lists the path of every mapped file in /proc/PID/maps, so finding the name
        // there shows that the process has got as far as mapping it.
        const std::string name = product.path(relative).string();
        const std::string proc = "/proc/" + std::to_string(process.getPid());
        // At most 500 looks, 10 ms apart, so about five seconds before giving up with false.
        for (int i = 0; i < 500; ++i) {
            if (readFile(proc + "/maps").find(name) != std::string::npos) {
                return true;
            }
            ::usleep(10000);
        }
        return false;
    }

    void chattr(const char* flag, std::string_view relative) {
        RunOptions change;
        change.args = {flag, product.path(relative).string()};
        // A failing chattr turns the case into a skipped one. The path is recorded only after
        // success, so the destructor clears just what was set.
        if (run(systemProgram("chattr"), change).status != 0) {
            skipReason = "the test file system does not keep chattr attributes";
            return;
        }
        flagged.push_back(product.path(relative));
    }

    std::string pidOf(const Process& process) const { return std::to_string(process.getPid()); }

    // The uninstaller with `args`, in a private mount namespace with the
    // read-only bind mount when the case has one.
    Result runUninstall(const std::string& arg) {
        // A copy, so both runs share the case's environment and account and differ only in `arg`.
        // The local name hides the function run, hence the qualified calls below.
        RunOptions run = options;
        if (readOnlyMount.empty()) {
            run.args = {arg};
            return test::run(product.exe(), run);
        }
        const std::string dir = product.path(readOnlyMount).string();
        // Binding the directory to itself makes it a mount of its own, which the second command
        // can then turn read-only; a plain bind does not take that flag. Private propagation keeps
        // the mount out of the system's namespace, and it vanishes with the last process in this
        // one, so there is nothing to unmount. The word "sh" fills $0, which makes the directory
        // $1, the uninstaller $2 and its option $3. Through exec the status is the uninstaller's
        // own.
        run.args = {"-m",
                    "--propagation",
                    "private",
                    "/bin/sh",
                    "-c",
                    "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && "
                    "exec \"$2\" \"$3\"",
                    "sh",
                    dir,
                    product.exe().string(),
                    arg};
        return test::run(unshareProgram(), run);
    }
};

// Gives the product its own copy, so a process started from it uses the product's file and not the
// system's. Only bin is created, so `to` must lie in it, and copy_file fails if the target already
// exists.
void copyProgram(const Product& product, const char* from, std::string_view to) {
    product.addDir("bin");
    fs::copy_file(systemProgram(from), product.path(to));
    ::chmod(product.path(to).c_str(), 0755);
}

// The table fills these members by position. For example 1, 1, {"a.txt"}, {} says that both runs
// are blocked and a.txt is still there afterwards.
struct Case {
    const char* name;
    // Creates the files, fills in the log and the expected line, and starts whatever holds the
    // product. It does not write the log to disk; the test does that afterwards.
    std::function<void(Fixture&)> setUp;
    int dryStatus;
    int realStatus;
    std::vector<std::string> stays;  // relative paths left after the real run
    std::vector<std::string> gone;   // relative paths the real run removed
};

const Case kCases[] = {
    {"nothing in the way",
     [](Fixture& f) {
         f.product.addFile("a.txt");
         f.log.items = {{L"file", f.product.wide("a.txt")}};
         f.line = "All components of Foo were successfully removed";
     },
     0,
     0,
     {},
     {"a.txt"}},
    {"product program running",
     [](Fixture& f) {
         copyProgram(f.product, "sleep", "bin/sleeper");
         f.log.items = {{L"file", f.product.wide("bin/sleeper")}};
         Process& p = f.start(f.product.path("bin/sleeper"), {"600"});
         // The kernel names a process after the file it was started from, so the copy is reported
         // as sleeper and not as sleep.
         f.line = f.product.path("bin/sleeper").string() + " (run by process " + f.pidOf(p) +
                  ", sleeper)\n";
     },
     1,
     1,
     {"bin/sleeper"},
     {}},
    // Under a Latin-1 locale the program is found by the name the checks
    // chose, its UTF-8 one; the report shows the path as the locale does.
    {"program named in UTF-8 running, under a Latin-1 locale",
     [](Fixture& f) {
         copyProgram(f.product, "sleep", "bin/caf\xc3\xa9");
         f.log.items = {{L"file", f.product.wide("bin/caf\xc3\xa9")}};
         f.options.env = {{"LC_ALL", "de_DE.ISO-8859-1"}};
         Process& p = f.start(f.product.path("bin/caf\xc3\xa9"), {"600"});
         // The path is converted to the locale, where the accented letter is the single byte E9,
         // while the process name keeps its raw UTF-8 bytes C3 A9. No file with the E9 name
         // exists; the path only builds the expected text.
         f.line = f.product.path("bin/caf\xe9").string() + " (run by process " + f.pidOf(p) +
                  ", caf\xc3\xa9)\n";
     },
     1,
     1,
     {"bin/caf\xc3\xa9"},
     {}},
    {"product script under /bin/sh",
     [](Fixture& f) {
         // The shell itself keeps running it: a child it waits for would
         // outlive the test when the shell is killed.
         f.product.addFile("run.sh", "while :; do sleep 1; done\n", 0644);
         f.log.items = {{L"file", f.product.wide("run.sh")}};
         // The script is an argument here, so it needs no execute permission. The process's
         // executable is the shell, yet the script must be reported as run, under the process name
         // sh.
         Process& p = f.start("/bin/sh", {f.product.path("run.sh").string()});
         f.line = f.product.path("run.sh").string() + " (run by process " + f.pidOf(p) + ", sh)\n";
     },
     1,
     1,
     {"run.sh"},
     {}},
    {"product script fed to /bin/sh on its standard input",
     [](Fixture& f) {
         f.product.addFile("run.sh", "#!/bin/sh\nexec sleep 600\n", 0755);
         f.log.items = {{L"file", f.product.wide("run.sh")}};
         // The shell reads it from its input, then becomes sleep, which keeps
         // that input.
         Process& p = f.start("/bin/sh", {}, {}, f.product.path("run.sh").string());
         // The text stops after the process number because the name depends on timing: sh before
         // the exec, sleep after it.
         f.line = f.product.path("run.sh").string() + " (held open by process " + f.pidOf(p);
     },
     1,
     1,
     {"run.sh"},
     {}},
    {"program started through the dynamic loader",
     [](Fixture& f) {
         if (!fs::exists(kLoader)) {
             f.skipReason = "no dynamic loader at " + std::string(kLoader);
             return;
         }
         copyProgram(f.product, "sleep", "bin/sleeper");
         f.log.items = {{L"file", f.product.wide("bin/sleeper")}};
         // Run as a program, the loader takes the program to load as its first argument. The
         // process's executable is then the loader, and the product's file is merely mapped into
         // it.
         Process& p = f.start(kLoader, {f.product.path("bin/sleeper").string(), "600"});
         // Without the wait the dry run could come before the loader has mapped the program and
         // find nothing in use.
         ASSERT_TRUE(f.waitForUse(p, "bin/sleeper"));
         // Linux keeps at most 15 characters of a process name, so ld-linux-x86-64.so.2 is cut to
         // ld-linux-x86-64.
         f.line = f.product.path("bin/sleeper").string() + " (run by process " + f.pidOf(p) +
                  ", ld-linux-x86-64)\n";
     },
     1,
     1,
     {"bin/sleeper"},
     {}},
    {"daemon running a binary an upgrade replaced",
     [](Fixture& f) {
         copyProgram(f.product, "sleep", "bin/daemon");
         f.log.items = {{L"file", f.product.wide("bin/daemon")}};
         Process& p = f.start(f.product.path("bin/daemon"), {"600"});
         // Removing the file first leaves the running process on the old, now nameless file, and
         // the copy that follows is a different file under the same path. Comparing file
         // identities alone would miss the daemon.
         fs::remove(f.product.path("bin/daemon"));
         copyProgram(f.product, "sleep", "bin/daemon");
         f.line = f.product.path("bin/daemon").string() + " (run by process " + f.pidOf(p) +
                  ", daemon)\n";
     },
     1,
     1,
     {"bin/daemon"},
     {}},
    {"product library mapped by a running process",
     [](Fixture& f) {
         f.product.addDir("lib");
         // A system library, not one of the test build's: in a sanitizer
         // build those need the sanitizer's runtime, which sleep lacks.
         const fs::path system = "/lib/x86_64-linux-gnu/libm.so.6";
         if (!fs::exists(system)) {
             f.skipReason = "no " + system.string() + " to map";
             return;
         }
         fs::copy_file(fs::canonical(system), f.product.path("lib/libfoo.so"));
         f.log.items = {{L"file", f.product.wide("lib/libfoo.so")}};
         // Preloading maps the library into sleep, which was not linked against it. The loader
         // does this only after the program has started, hence the wait below.
         Process& p = f.start(systemProgram("sleep"), {"600"},
                              {{"LD_PRELOAD", f.product.path("lib/libfoo.so").string()}});
         ASSERT_TRUE(f.waitForUse(p, "lib/libfoo.so"));
         f.line = f.product.path("lib/libfoo.so").string() + " (mapped by process " + f.pidOf(p) +
                  ", sleep)\n";
     },
     1,
     1,
     {"lib/libfoo.so"},
     {}},
    {"data file mapped by a running process",
     [](Fixture& f) {
         f.product.addFile("data.bin", "mapped data");
         f.log.items = {{L"file", f.product.wide("data.bin")}};
         Process& p = f.start(hooksDir() / "map_file", {f.product.path("data.bin").string()});
         // The dry run must not start before the mapping exists, so the helper's own announcement
         // is awaited.
         p.readUntil("mapped\n");
         f.line = f.product.path("data.bin").string() + " (mapped by process " + f.pidOf(p) +
                  ", map_file)\n";
     },
     1,
     1,
     {"data.bin"},
     {}},
    {"append-only file",
     [](Fixture& f) {
         f.product.addFile("journal");
         f.log.items = {{L"file", f.product.wide("journal")}};
         // Linux refuses to unlink an append-only file even for root, so the checks have to look
         // at the attribute and not only at permissions.
         f.chattr("+a", "journal");
         f.line = f.product.path("journal").string() + " (append-only)\n";
     },
     1,
     1,
     {"journal"},
     {}},
    {"file in an immutable directory",
     [](Fixture& f) {
         f.product.addFile("frozen/a.txt");
         f.log.items = {{L"file", f.product.wide("frozen/a.txt")},
                        {L"directory", f.product.wide("frozen")}};
         // Has to come after the file was created, since nothing can be added to an immutable
         // directory. The file itself carries no attribute; what blocks its removal is the
         // directory.
         f.chattr("+i", "frozen");
         f.line = f.product.path("frozen/a.txt").string() +
                  " (its directory is immutable or append-only)\n";
     },
     1,
     1,
     {"frozen/a.txt"},
     {}},
    {"read-only file system",
     [](Fixture& f) {
         f.product.addFile("ro/a.txt");
         f.log.items = {{L"file", f.product.wide("ro/a.txt")}};
         // Only names the directory. The mount is made anew by runUninstall for each of the two
         // runs, and the rest of the product stays writable.
         f.readOnlyMount = "ro";
         // An empty result means the namespace is available and lets the case run.
         f.skipReason = privateMountNamespaceMissing();
         f.line = f.product.path("ro/a.txt").string() + " (on a read-only file system)\n";
     },
     1,
     1,
     {"ro/a.txt"},
     {}},
    {"directory the user may not change",
     [](Fixture& f) {
         f.product.addDir("shared");
         // Anyone may write to the file, yet removing a name needs write permission on its
         // directory, which the unprivileged user lacks.
         f.product.addFile("shared/mine.txt", "x", 0666);
         f.log.items = {{L"file", f.product.wide("shared/mine.txt")}};
         f.options.unprivileged = true;
         f.line = f.product.path("shared/mine.txt").string() +
                  " (its directory's permissions do not allow removing it)\n";
     },
     1,
     1,
     {"shared/mine.txt"},
     {}},
    {"sticky directory, another user's file",
     [](Fixture& f) {
         // Mode 01777 lets everyone create entries, but the sticky bit leaves deleting them to the
         // entry's owner, the directory's owner or root. The file's mode 0666 does not change
         // that.
         f.product.addDir("tmp", 01777);
         f.product.addFile("tmp/theirs", "x", 0666);
         f.log.items = {{L"file", f.product.wide("tmp/theirs")}};
         f.options.unprivileged = true;
         f.line = f.product.path("tmp/theirs").string() +
                  " (sticky directory, and the item belongs to another user)\n";
     },
     1,
     1,
     {"tmp/theirs"},
     {}},
    {"registry key",
     [](Fixture& f) {
         // This file could be removed by itself. It is in the list of what stays because one
         // blocked item stops the whole run.
         f.product.addFile("a.txt");
         f.log.items = {{L"file", f.product.wide("a.txt")},
                        {L"registrykey", L"HKLM\\Software\\Foo"}};
         f.line =
             "HKLM\\Software\\Foo (items of kind registrykey cannot be removed on this "
             "system)\n";
     },
     1,
     1,
     {"a.txt"},
     {}},
    {"name the locale cannot write, named by its UTF-8 bytes",
     [](Fixture& f) {
         // The letter is U+0434, which Latin-1 does not have. On disk its name is the bytes D0 B4,
         // and the uninstaller must find it by those.
         f.product.addFile("\xd0\xb4.txt");
         f.product.addFile("a.txt");
         f.log.items = {{L"file", f.product.wide("a.txt")},
                        {L"file", f.product.wide("\xd0\xb4.txt")}};
         f.options.env = {{"LC_ALL", "en_US.ISO-8859-1"}};
         f.line = "All components of Foo were successfully removed";
     },
     0,
     0,
     {},
     {"a.txt", "\xd0\xb4.txt"}},
    {"hook library that does not exist",
     [](Fixture& f) {
         f.product.addFile("a.txt");
         f.log.items = {{L"file", f.product.wide("a.txt")}};
         f.log.hookLibrary = f.product.wide("lib/gone.so");
         // Run as root, the missing library is refused before any check
         // (someone could put it there); an unprivileged run's check lists
         // it with "(the uninstall hook library does not exist)".
         f.line = "Refusing to run as root:\n" + f.product.path("lib/gone.so").string() +
                  " is missing or can be changed by other users.\n";
     },
     255,
     255,
     {"a.txt"},
     {}},
    {"nothing of the log is here",
     [](Fixture& f) {
         // Neither item is ever created. The run ends with 1 although nothing is blocked, and it
         // must not remove the uninstaller and the log as if the job were done.
         f.log.items = {{L"file", f.product.wide("moved/a.txt")},
                        {L"directory", f.product.wide("moved")}};
         f.line = "None of the items in the install log exists here:\n";
     },
     1,
     1,
     {"uninstall", "install.log"},
     {}},
    {"non-ASCII names under the C locale",
     [](Fixture& f) {
         // Both the directory and the file have names outside ASCII. Only the directory is checked
         // afterwards, since it cannot be gone while the file is still in it.
         f.product.addFile("caf\xc3\xa9/\xe6\x97\xa5.txt");
         f.log.items = {{L"file", f.product.wide("caf\xc3\xa9/\xe6\x97\xa5.txt")},
                        {L"directory", f.product.wide("caf\xc3\xa9")}};
         f.options.env = {{"LC_ALL", "C"}};
         f.line = "All components of Foo were successfully removed";
     },
     0,
     0,
     {},
     {"caf\xc3\xa9"}},
};

TEST(Prediction, DryRunStatusPredictsTheRemoval) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root for attributes, mounts and the unprivileged account";
    }
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case and destroyed at the end of each round, also on `continue`, so
        // no process or attribute reaches the next case.
        Fixture f;
        c.setUp(f);
        if (!f.skipReason.empty()) {
            // Printed by hand because GTEST_SKIP would return from the test and drop the cases
            // that follow.
            std::printf("[ SKIPPED  ] %s: %s\n", c.name, f.skipReason.c_str());
            continue;
        }
        // Must follow setUp, which fills in the items and the hook library.
        f.product.writeLog(f.log);

        // The dry run goes first because a successful real run leaves no product to examine. The
        // fixture's processes and attributes stay in place between the two.
        const Result dry = f.runUninstall("--dry-run");
        EXPECT_EQ(dry.status, c.dryStatus) << dry;
        // In the cases that go ahead the expected line is the closing message of a removal, so it
        // is looked for only in the real run's output.
        if (c.dryStatus != 0) {
            EXPECT_NE(dry.out.find(f.line), std::string::npos) << dry;
        }
        const Result real = f.runUninstall("-batch");
        EXPECT_EQ(real.status, c.realStatus) << real;
        EXPECT_NE(real.out.find(f.line), std::string::npos) << real;
        for (const std::string& left : c.stays) {
            EXPECT_TRUE(f.product.has(left)) << left;
        }
        for (const std::string& removed : c.gone) {
            EXPECT_FALSE(f.product.has(removed)) << removed;
        }
    }
}

}  // namespace
}  // namespace uninstall::test
