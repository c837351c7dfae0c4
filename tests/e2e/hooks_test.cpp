// SPDX-License-Identifier: MIT
// The product's hook library, called before anything is removed.
#include <sys/file.h>

#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include "harness.h"

namespace uninstall::test {
namespace {

const std::string kDone = "All components of Foo were successfully removed from your computer.\n";

// The built test hook `name` (shared library file in the hooks directory).
fs::path hook(const std::string& name) {
    for (const std::string& file : {"lib" + name + ".so", name + ".so"}) {
        if (fs::exists(hooksDir() / file)) {
            return hooksDir() / file;
        }
    }
    ADD_FAILURE() << "hook library " << name << " not built in " << hooksDir();
    return hooksDir() / (name + ".so");
}

// A product whose log names `library` (as given) and lists one file.
Result runWithHook(const Product& product, const std::wstring& library,
                   const std::string& cwd = "/") {
    product.addFile("a.txt");
    Log log;
    log.hookLibrary = library;
    log.items = {{L"file", product.wide("a.txt")}};
    product.writeLog(log);
    RunOptions options;
    options.args = {"-batch"};
    options.cwd = cwd;
    return run(product.exe(), options);
}

TEST(Hooks, SuccessfulHooksLetTheRemovalGoOn) {
    // With both entry points exported, PreUninstall is the one called (the
    // other one would fail).
    for (const char* name : {"hook_ok", "hook_both"}) {
        Product product;
        Result r = runWithHook(product, widen(hook(name).string()));
        EXPECT_EQ(r.status, 0) << name << r;
        EXPECT_EQ(r.out, kDone) << name;
        EXPECT_FALSE(product.has("a.txt")) << name;
    }
}

// The hook runs with the executable's directory current, wherever the
// uninstaller was started from.
TEST(Hooks, HookRunsInTheExecutablesDirectory) {
    Product product;
    SharedDir scratch;
    const fs::path marker = scratch.path() / "marker";
    product.addFile("a.txt");
    Log log;
    log.hookLibrary = widen(hook("hook_ok").string());
    log.items = {{L"file", product.wide("a.txt")}};
    product.writeLog(log);
    RunOptions options;
    options.args = {"-batch"};
    options.cwd = "/tmp";
    options.env["HOOK_MARKER"] = marker.string();
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(readFile(marker), product.dir().string() + "\n");
}

// A library that cannot be loaded or has no entry point: the message, then
// the loader's reason on the line after it.
TEST(Hooks, FailingHooksStopTheRunBeforeAnyRemoval) {
    const std::string missing = "/nonexistent/libhook.so";
    const std::string none = hook("hook_none").string();
    const std::string unresolved = hook("hook_unresolved").string();
    const struct {
        std::string library;
        std::string message;
    } cases[] = {
        {hook("hook_fail3").string(),
         "'PreUninstall' call from '" + hook("hook_fail3").string() + "' failed - exit code 3"},
        // Only _PreUninstall: called, and its code shows it was that one.
        {hook("hook_underscore_only").string(), "'PreUninstall' call from '" +
                                                    hook("hook_underscore_only").string() +
                                                    "' failed - exit code 5"},
        {none, "Cannot find 'PreUninstall' dll entry in '" + none + "'\n" + none +
                   ": undefined symbol: _PreUninstall"},
        {unresolved, "Cannot load library '" + unresolved + "'\n" + unresolved +
                         ": undefined symbol: hookDependencyThatDoesNotExist"},
        // A bare name is looked up in the loader's search path only.
        {"hook_ok.so",
         "Cannot load library 'hook_ok.so'\nhook_ok.so: cannot open shared object file: No "
         "such file or directory"},
    };
    for (const auto& c : cases) {
        Product product;
        Result r = runWithHook(product, widen(c.library));
        EXPECT_EQ(r.status, 255) << c.library << r;
        EXPECT_EQ(r.out, "Severe error: " + c.message + "\n") << c.library;
        EXPECT_TRUE(product.has("a.txt")) << c.library;
    }
}

// A hook library named by a path that does not exist is found by the checks,
// in the dry run as in the real run: nothing is removed.
TEST(Hooks, MissingHookLibraryBlocksTheRun) {
    const std::string missing = "/nonexistent/libhook.so";
    for (const char* mode : {"--dry-run", "-batch"}) {
        Product product;
        product.addFile("a.txt");
        Log log;
        log.hookLibrary = widen(missing);
        log.items = {{L"file", product.wide("a.txt")}};
        product.writeLog(log);
        RunOptions options;
        options.args = {mode};
        Result r = run(product.exe(), options);
        if (::geteuid() == 0) {
            // Root refuses it before any check: someone could put it there.
            EXPECT_EQ(r.status, 255) << mode << r;
            EXPECT_EQ(r.out, "Severe error: Refusing to run as root:\n" + missing +
                                 " is missing or can be changed by other users.\n")
                << mode << r;
        } else {
            EXPECT_EQ(r.status, 1) << mode << r;
            EXPECT_NE(
                r.out.find("\n\n" + missing + " (the uninstall hook library does not exist)\n\n"),
                std::string::npos)
                << mode << r;
        }
        EXPECT_TRUE(product.has("a.txt")) << mode;
    }
}

// A relative hook path is resolved from the executable's directory even when
// the uninstaller was started from elsewhere.
TEST(Hooks, RelativePathIsTakenFromTheExecutablesDirectory) {
    Product product;
    product.addDir("lib");
    fs::copy_file(hook("hook_ok"), product.path("lib/hook.so"));
    SharedDir scratch;
    product.addFile("a.txt");
    Log log;
    log.hookLibrary = L"lib/hook.so";
    log.items = {{L"file", product.wide("a.txt")}};
    product.writeLog(log);
    RunOptions options;
    options.args = {"-batch"};
    options.cwd = "/tmp";
    options.env["HOOK_MARKER"] = (scratch.path() / "marker").string();
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(readFile(scratch.path() / "marker"), product.dir().string() + "\n");
    EXPECT_EQ(r.out, kDone);
    EXPECT_FALSE(product.has("a.txt"));
}

// A hook that changes the current directory does not redirect relative
// items. It moves into a scratch directory holding the same names, so a
// regression removes those decoys and nothing else.
TEST(Hooks, HookThatChangesDirectory) {
    Product product;
    product.addFile("a.txt");
    product.addFile("doc/readme");
    SharedDir scratch("uninstall-decoys");
    fs::create_directories(scratch.path() / "doc");
    writeBytes(scratch.path() / "doc/readme", "decoy");
    writeBytes(scratch.path() / "a.txt", "decoy");
    Log log;
    log.hookLibrary = widen(hook("hook_chdir").string());
    log.items = {{L"file", L"doc/readme"}, {L"directory", L"doc"}, {L"file", L"a.txt"}};
    product.writeLog(log);
    RunOptions options;
    options.args = {"-batch"};
    options.cwd = scratch.path().string();
    options.env["HOOK_CHDIR"] = scratch.path().string();
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, kDone);
    EXPECT_FALSE(product.has("a.txt"));
    EXPECT_FALSE(product.has("doc"));
    EXPECT_EQ(readFile(scratch.path() / "doc/readme"), "decoy");
    EXPECT_EQ(readFile(scratch.path() / "a.txt"), "decoy");
}

TEST(Hooks, EmptyHookLineCallsNothing) {
    Product product;
    Result r = runWithHook(product, L"");
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, kDone);
}

// Whether a process still holds the lock on `marker` (hook_linger's sign of
// life), waiting up to `seconds` for it to go.
bool lockHeld(const fs::path& marker, int seconds = 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (true) {
        const int fd = ::open(marker.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        if (!held || std::chrono::steady_clock::now() > deadline) {
            return held;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A product for hook_linger that an unprivileged run can remove too: the
// product and the marker's directory belong to the account that runs it,
// and the library is a copy in the product (the build tree may lie where
// that account cannot enter, under /root say).
struct LingerCase {
    Product product;
    SharedDir scratch;
    fs::path marker;
    RunOptions options;
    explicit LingerCase(bool unprivileged) : marker(scratch.path() / "marker") {
        product.addFile("a.txt");
        fs::path library = hook("hook_linger");
        if (unprivileged) {
            fs::copy_file(library, product.path("hook_linger.so"));
            library = product.path("hook_linger.so");
        }
        Log log;
        log.hookLibrary = widen(library.string());
        log.items = {{L"file", product.wide("a.txt")},
                     {L"file", product.wide("uninstall")},
                     {L"file", product.wide("install.log")}};
        product.writeLog(log);
        options.args = {"-batch"};
        options.unprivileged = unprivileged;
        options.env["HOOK_MARKER"] = marker.string();
        if (unprivileged) {
            for (const fs::path& owned : {product.dir(), product.path("a.txt"), product.exe(),
                                          product.logPath(), scratch.path()}) {
                EXPECT_EQ(::lchown(owned.c_str(), kNobody, kNobody), 0);
            }
        }
    }
};

// A process the hook starts outside its own descendants (clone with
// CLONE_PARENT, a sibling of the hook's process) is found, fails the hook,
// and is gone once the hook call is over: it cannot run on through the
// removal or after the run.
TEST(Hooks, ProcessLeftByTheHookEndsWithTheCall) {
    for (const bool unprivileged : {false, true}) {
        SCOPED_TRACE(unprivileged ? "unprivileged" : "root");
        LingerCase c(unprivileged);
        c.options.env["HOOK_LINGER"] = "clone";
        Result r = run(c.product.exe(), c.options);
        EXPECT_FALSE(lockHeld(c.marker)) << "the hook's process outlived the call";
        EXPECT_EQ(readFile(c.marker), "ready\n") << r;
        EXPECT_EQ(r.status, 255) << r;
        EXPECT_NE(r.out.find("forked the process"), std::string::npos) << r;
        EXPECT_TRUE(c.product.has("a.txt"));
    }
}

// A run killed while its hook is at work takes the hook's processes with it:
// nothing of the hook runs on, and the next run removes the product.
TEST(Hooks, KilledRunTakesItsHooksProcessesWithIt) {
    for (const bool unprivileged : {false, true}) {
        SCOPED_TRACE(unprivileged ? "unprivileged" : "root");
        LingerCase c(unprivileged);
        c.options.env["HOOK_LINGER"] = "slow";
        {
            Process process(c.product.exe(), c.options);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!pathExists(c.marker) || readFile(c.marker).empty()) {
                ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the hook never started";
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ::kill(process.id(), SIGTERM);
            Result r = process.wait();
            EXPECT_EQ(r.status, kSignalled + SIGTERM) << r;
        }
        EXPECT_FALSE(lockHeld(c.marker, 10)) << "the hook's process outlived the run";
        EXPECT_TRUE(c.product.has("a.txt"));
        c.options.env.erase("HOOK_MARKER");
        Result next = run(c.product.exe(), c.options);
        EXPECT_EQ(next.status, 0) << next;
        EXPECT_FALSE(c.product.has("a.txt")) << next;
    }
}

// As root the hook is loaded by its own path, once judged: a hook that
// finds a library of its own beside it through RUNPATH $ORIGIN loads.
TEST(Hooks, RootLoadsAHookThatFindsItsLibrariesBesideIt) {
    Product product;
    product.addDir("lib");
    for (const char* name : {"hook_origin.so", "origin_dependency.so"}) {
        fs::copy_file(hooksDir() / "origin" / name, product.path(std::string("lib/") + name));
    }
    Result r = runWithHook(product, product.wide("lib/hook_origin.so"));
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, kDone);
    EXPECT_FALSE(product.has("a.txt"));
}

// A hook that is a shell script in the product's directory: `first` (its
// "#!" line) and `body`, where "{scratch}" stands for a scratch directory,
// with `mode`. The log names it by its absolute path and lists one file.
struct ScriptCase {
    Product product;
    SharedDir scratch;
    Log log;
    RunOptions options;
    explicit ScriptCase(std::string body, mode_t mode = 0755,
                        const std::string& first = "#!/bin/sh\n") {
        for (std::size_t at; (at = body.find("{scratch}")) != std::string::npos;) {
            body.replace(at, 9, scratch.path().string());
        }
        product.addFile("a.txt");
        product.addFile("prerm", first + body, mode);
        log.hookLibrary = product.wide("prerm");
        log.items = {{L"file", product.wide("a.txt")}};
        options.args = {"-batch"};
    }
    std::string script() const { return product.path("prerm").string(); }
    std::string scratchFile(const std::string& name) const {
        return readFile(scratch.path() / name);
    }
    Result run(std::string_view stdinBytes = "") {
        product.writeLog(log);
        return test::run(product.exe(), options, stdinBytes);
    }
};

// A script's exit status decides: 0 lets the removal go on (what it prints
// shows before the run's own words), anything else stops the run before
// anything is removed, naming the status. A file that is not an executable
// beginning with "#!" is taken for a library, as it always was.
TEST(Hooks, ScriptHookDecidesByItsExitStatus) {
    const struct {
        const char* name;
        std::string first;  // the file's first line
        std::string body;
        mode_t mode;
        int status;
        std::string out;  // {script} for the script's path
    } cases[] = {
        {"exit 0", "#!/bin/sh\n", "echo prerm ran\nexit 0\n", 0755, 0, "prerm ran\n" + kDone},
        {"exit 3", "#!/bin/sh\n", "exit 3\n", 0755, 255,
         "Severe error: The hook script '{script}'\nfailed - exit status 3\n"},
        {"killed", "#!/bin/sh\n", "kill -KILL $$\n", 0755, 255,
         "Severe error: The hook script '{script}'\nwas ended by signal 9\n"},
        {"interpreter missing", "#!/nonexistent/sh\n", "exit 0\n", 0755, 255,
         "Severe error: Cannot start the hook script '{script}'\nNo such file or directory\n"},
        // Taken for a library, as by an uninstaller that knows no scripts.
        {"not executable", "#!/bin/sh\n", "exit 0\n", 0644, 255,
         "Severe error: Cannot load library '{script}'\n{script}: file too short\n"},
        {"no #!", "", "exit 0\n", 0755, 255,
         "Severe error: Cannot load library '{script}'\n{script}: file too short\n"},
    };
    for (const auto& c : cases) {
        if (std::string_view(c.name) == "interpreter missing" &&
            std::getenv("UNINSTALL_E2E_WRAPPER") != nullptr) {
            // Valgrind carries out the child's exec itself and answers a
            // missing interpreter with an exit status of its own (101).
            continue;
        }
        ScriptCase s(c.body, c.mode, c.first);
        Result r = s.run();
        std::string out = c.out;
        for (std::size_t at; (at = out.find("{script}")) != std::string::npos;) {
            out.replace(at, 8, s.script());
        }
        EXPECT_EQ(r.status, c.status) << c.name << r;
        EXPECT_EQ(r.out, out) << c.name;
        EXPECT_EQ(s.product.has("a.txt"), c.status != 0) << c.name;
    }
}

// What a script is told, and nothing else of the caller's environment: its
// path as "$0" (where it lies, also when the log names it relatively), the
// product's directory current, standard input at /dev/null when unattended.
TEST(Hooks, ScriptHookSeesItsEnvironment) {
    ScriptCase s(
        "env >{scratch}/env\n"
        "printf '%s\\n%s\\n' \"$0\" \"$(pwd)\" >{scratch}/where\n"
        "cat >{scratch}/stdin\n");
    s.log.hookLibrary = L"./prerm";
    s.log.language = L"5";  // German
    s.options.cwd = "/";
    s.options.env = {{"LC_ALL", "en_US.UTF-8"},
                     {"TERM", "dumb"},
                     {"HOME", "/root"},
                     {"IFS", "x"},
                     {"BASH_ENV", "/nonexistent"},
                     {"LD_LIBRARY_PATH", "/nonexistent"},
                     {"HOOK_SECRET", "not for the hook"}};
    Result r = s.run("typed into an unattended run\n");
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_FALSE(s.product.has("a.txt"));
    std::set<std::string> seen;
    std::istringstream lines(s.scratchFile("env"));
    for (std::string line; std::getline(lines, line);) {
        // The shell's own.
        if (line.rfind("PWD=", 0) != 0 && line.rfind("SHLVL=", 0) != 0 &&
            line.rfind("_=", 0) != 0) {
            seen.insert(line);
        }
    }
    const std::set<std::string> expected = {
        "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
        "LC_ALL=en_US.UTF-8",
        "TERM=dumb",
        "UNINSTALL_PRODUCT=Foo",
        "UNINSTALL_DIRECTORY=" + s.product.dir().string(),
        "UNINSTALL_LANGUAGE=de",
        "UNINSTALL_BATCH=1",
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(s.scratchFile("where"), s.script() + "\n" + s.product.dir().string() + "\n");
    EXPECT_EQ(s.scratchFile("stdin"), "");
}

// Asked on a terminal, the script has the terminal too: it reads the line
// typed after the answer, and is told the run is not unattended.
TEST(Hooks, ScriptHookReadsTheTerminalInAnInteractiveRun) {
    ScriptCase s("read line\necho \"script read: $line, batch $UNINSTALL_BATCH\"\n");
    s.options.args = {};
    s.product.writeLog(s.log);
    Result r = runOnTerminal(s.product.exe(), s.options, "yes\ntyped later\n");
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_NE(r.out.find("script read: typed later, batch 0\r\n"), std::string::npos) << r;
    EXPECT_FALSE(s.product.has("a.txt"));
}

// Whether process `pid` is gone, waiting up to `seconds` for it to go.
bool processGone(pid_t pid, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (pathExists("/proc/" + std::to_string(pid))) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A script's processes are contained as a library hook's: one it leaves
// behind is ended with the call and fails it.
TEST(Hooks, ProcessLeftByAScriptEndsWithTheCall) {
    ScriptCase s("sleep 60 &\necho $! >{scratch}/pid\nexit 0\n");
    Result r = s.run();
    EXPECT_EQ(r.status, 255) << r;
    EXPECT_EQ(r.out, "Severe error: The hook script '" + s.script() +
                         "'\nleft a process running; it was ended\n");
    EXPECT_TRUE(s.product.has("a.txt"));
    const pid_t left = std::atoi(s.scratchFile("pid").c_str());
    ASSERT_GT(left, 0);
    EXPECT_TRUE(processGone(left, 0)) << "the script's process outlived the call";
}

// A run killed while its script works takes the script and what it started
// along.
TEST(Hooks, KilledRunTakesItsScriptAlong) {
    ScriptCase s(
        "sleep 60 &\necho $$ $! >{scratch}/pids.new\n"
        "mv {scratch}/pids.new {scratch}/pids\nwait\n");
    s.product.writeLog(s.log);
    pid_t shell = 0;
    pid_t sleeper = 0;
    {
        Process process(s.product.exe(), s.options);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!pathExists(s.scratch.path() / "pids")) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the script never started";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::istringstream(s.scratchFile("pids")) >> shell >> sleeper;
        ::kill(process.id(), SIGTERM);
        Result r = process.wait();
        EXPECT_EQ(r.status, kSignalled + SIGTERM) << r;
    }
    ASSERT_GT(shell, 0);
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(processGone(shell, 10)) << "the script outlived the run";
    EXPECT_TRUE(processGone(sleeper, 10)) << "the script's process outlived the run";
    EXPECT_TRUE(s.product.has("a.txt"));
}

// As root a script is judged as a library is: one that another user can
// change is refused before anything runs.
TEST(Hooks, RootRefusesAScriptAnotherUserOwns) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    ScriptCase s("touch {scratch}/ran\nexit 0\n");
    ASSERT_EQ(::chown(s.script().c_str(), kNobody, kNobody), 0);
    Result r = s.run();
    EXPECT_EQ(r.status, 255) << r;
    EXPECT_EQ(r.out, "Severe error: Refusing to run as root:\n" + s.script() +
                         " is missing or can be changed by other users.\n");
    EXPECT_FALSE(pathExists(s.scratch.path() / "ran"));
    EXPECT_TRUE(s.product.has("a.txt"));
}

}  // namespace
}  // namespace uninstall::test
