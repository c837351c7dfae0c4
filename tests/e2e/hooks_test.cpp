// SPDX-License-Identifier: MIT
// The product's hook library, called before anything is removed.
#include <sys/file.h>

#include <chrono>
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
// product and the marker's directory belong to the account that runs it.
struct LingerCase {
    Product product;
    SharedDir scratch;
    fs::path marker;
    RunOptions options;
    explicit LingerCase(bool unprivileged) : marker(scratch.path() / "marker") {
        product.addFile("a.txt");
        Log log;
        log.hookLibrary = widen(hook("hook_linger").string());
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

}  // namespace
}  // namespace uninstall::test
