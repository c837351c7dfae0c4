// SPDX-License-Identifier: MIT
// The fault tables: what goes wrong around a run, what the user sees, how
// the run ends and what stays on disk, one table for each thing that can go
// wrong (the log, the hook library, the standard streams, the logged items
// on disk). Each row arranges one fault in a fresh product, runs the real
// binary and compares.
//
// Not here, because the binary cannot be pointed at another process table:
// an unreadable /proc counts as "nothing runs" (FilterTest.
// UnreadableProcessTableMeansNothingRuns, ProcessTableTest.
// UnreadableTableCountsAsUnknown in the unit tests).
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <functional>
#include <optional>

#include "harness.h"

namespace uninstall::test {
namespace {

const std::string kDone = "All components of Foo were successfully removed from your computer.\n";

fs::path hookLibrary(const std::string& name) {
    return hooksDir() / (name + ".so");
}

// `{dir}`, `{out}` and `{hooks}` in a text stand for the product directory,
// the directory outside the product and the built test hooks.
std::string expand(std::string text, const fs::path& dir, const fs::path& outside) {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{dir}", dir.string()},
                                     {"{out}", outside.string()},
                                     {"{hooks}", hooksDir().string()}}) {
        for (std::size_t at; (at = text.find(key)) != std::string::npos;) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

// One fault, arranged in `product` with `outside` as the world beyond it.
struct Scene {
    Product product;
    SharedDir outside{"uninstall-outside"};
    Log log;
    RunOptions options;
    // Close our end of the child's standard output right after the start.
    bool closeReader = false;

    std::wstring wide(std::string_view relative = "") const { return product.wide(relative); }
    std::wstring wideOutside(std::string_view relative) const {
        return widen((outside.path() / relative).string());
    }
    // A logged file and its log line.
    void file(std::string_view relative) {
        product.addFile(relative);
        log.items.push_back({L"file", wide(relative)});
    }
    void hookCommand(const std::string& command) {
        log.hookLibrary = widen(hookLibrary("hook_run").string());
        options.env["HOOK_COMMAND"] = expand(command, product.dir(), outside.path());
    }
    void hook(const std::string& name) { log.hookLibrary = widen(hookLibrary(name).string()); }
    // Preloads the library that replaces the link `link` by one to `target`
    // right after the program opens `watched` (paths expanded).
    void swapAfterOpening(const std::string& watched, const std::string& link,
                          const std::string& target) {
        options.env["LD_PRELOAD"] = hookLibrary("preload_swap").string();
        // In a sanitizer build the preloaded library comes before the
        // sanitizer's runtime, which otherwise refuses to start.
        options.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
        options.env["SWAP_WATCH"] = expand(watched, product.dir(), outside.path());
        options.env["SWAP_LINK"] = expand(link, product.dir(), outside.path());
        options.env["SWAP_TARGET"] = expand(target, product.dir(), outside.path());
    }
    void asNobody() {
        options.unprivileged = true;
        for (const auto& entry : fs::recursive_directory_iterator(product.dir())) {
            ::lchown(entry.path().c_str(), kNobody, kNobody);
        }
        ::chown(product.dir().c_str(), kNobody, kNobody);
    }
};

enum class Match { Exact, Contains };

struct Fault {
    std::string fault;
    bool needsRoot;
    std::function<void(Scene&)> arrange;
    // What the user sees on standard output ({dir} and {out} expanded).
    std::string seen;
    Match match;
    int status;
    // Paths that must still exist, and paths that must be gone, relative
    // to the product directory or, with the prefix "{out}/", outside.
    std::vector<std::string> left;
    std::vector<std::string> gone;
};

fs::path located(const Scene& scene, const std::string& path) {
    const std::string outside = "{out}/";
    if (path.rfind(outside, 0) == 0) {
        return scene.outside.path() / path.substr(outside.size());
    }
    return scene.product.path(path);
}

Result runScene(Scene& scene) {
    if (!scene.closeReader) {
        return run(scene.product.exe(), scene.options);
    }
    Process process(scene.product.exe(), scene.options);
    process.closeOutput();
    return process.wait();
}

// The parent directories of a path that is longer than the system takes
// (PATH_MAX), created one level at a time relative to the last one.
std::string makeOverlongPath(const fs::path& base) {
    const std::string component(250, 'n');
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
    std::string relative;
    for (int level = 0; level < 17; ++level) {
        ::mkdirat(fd, component.c_str(), 0755);
        const int next = ::openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        relative += component + "/";
    }
    const int file = ::openat(fd, "f", O_WRONLY | O_CREAT, 0644);
    ::close(file);
    ::close(fd);
    return relative + "f";
}

// Whether `relative` (too long for one system call) still exists below
// `base`, looked up one component at a time.
bool overlongPresent(const fs::path& base, const std::string& relative) {
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
    std::size_t start = 0;
    bool found = fd >= 0;
    while (found) {
        const std::size_t slash = relative.find('/', start);
        const std::string name = relative.substr(start, slash - start);
        if (slash == std::string::npos) {
            struct stat st;
            found = ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            break;
        }
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        found = fd >= 0;
        start = slash + 1;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return found;
}

// Runs every row of `faults` in a fresh scene and compares what it says.
void expectFaults(const std::vector<Fault>& faults) {
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.fault);
        if (f.needsRoot && ::geteuid() != 0) {
            continue;  // needs root to switch to the unprivileged account
        }
        Scene scene;
        scene.options.args = {"-batch"};
        const fs::path canary = scene.outside.path() / "canary";
        writeBytes(canary, "canary");
        f.arrange(scene);
        // The failing allocator replaces malloc, which a sanitizer build's
        // runtime owns: such rows run in the plain build only.
        if (const auto preload = scene.options.env.find("LD_PRELOAD");
            preload != scene.options.env.end() &&
            preload->second.find("preload_failnew") != std::string::npos &&
            (std::getenv("ASAN_OPTIONS") != nullptr || std::getenv("TSAN_OPTIONS") != nullptr)) {
            continue;
        }
        if (!fs::is_fifo(scene.product.logPath()) && !fs::is_directory(scene.product.logPath()) &&
            !fs::is_symlink(scene.product.logPath())) {
            scene.product.writeLog(scene.log);
            if (scene.options.unprivileged) {
                ::chown(scene.product.logPath().c_str(), kNobody, kNobody);
            }
        }
        Result r = runScene(scene);
        const std::string seen = expand(f.seen, scene.product.dir(), scene.outside.path());
        if (f.match == Match::Exact) {
            EXPECT_EQ(r.out, seen) << r;
        } else {
            EXPECT_NE(r.out.find(seen), std::string::npos) << r;
        }
        EXPECT_EQ(r.status, f.status) << r;
        for (const std::string& path : f.left) {
            EXPECT_TRUE(pathExists(located(scene, path))) << path << " was removed";
        }
        for (const std::string& path : f.gone) {
            EXPECT_FALSE(pathExists(located(scene, path))) << path << " is still there";
        }
        EXPECT_EQ(readFile(canary), "canary");
        for (const std::string& arg : scene.options.args) {
            // A report refused at a link is nowhere.
            if (arg.starts_with("--report=") && arg != "--report=-" &&
                !fs::is_symlink(arg.substr(arg.find('=') + 1))) {
                EXPECT_EQ(reportSchemaErrors(arg.substr(arg.find('=') + 1)), "");
            }
        }
    }
}

// The install log: what it is, where its link leads, what its items spell.
TEST(Faults, TheLogAndItsLinks) {
    expectFaults({
        // A swap right after the log was opened: what is judged and read is
        // the file opened, so the log the link leads to now is never acted
        // on (nor refused: its owner does not matter).
        {"log link swapped after the log was opened",
         true,
         [](Scene& s) {
             s.file("a.txt");
             fs::create_directories(s.outside.path() / "good");
             writeBytes(s.outside.path() / "good/install.log", utf32le(s.log.text()));
             writeBytes(s.outside.path() / "precious", "keep");
             Log evil;
             evil.items = {{L"file", s.wideOutside("precious")}};
             writeBytes(s.outside.path() / "evil.log", utf32le(evil.text()));
             ::chown((s.outside.path() / "evil.log").c_str(), kNobody, kNobody);
             fs::create_symlink(s.outside.path() / "good/install.log", s.product.logPath());
             s.swapAfterOpening("{dir}/install.log", "{dir}/install.log", "{out}/evil.log");
         },
         kDone,
         Match::Exact,
         0,
         {"{out}/precious", "{out}/good/install.log"},
         {"a.txt"}},
        {"log that is a directory",
         false,
         [](Scene& s) {
             s.product.addFile("a.txt");
             s.product.addDir("install.log");
         },
         "Severe error: Unable to read file {dir}/install.log\nIs a directory\n",
         Match::Exact,
         255,
         {"a.txt"},
         {}},
        {"log that is a FIFO",
         false,
         [](Scene& s) {
             s.product.addFile("a.txt");
             ::mkfifo(s.product.logPath().c_str(), 0644);
             s.options.timeoutSeconds = 60;
         },
         "Severe error: Unable to read file {dir}/install.log\nNot a regular file\n",
         Match::Exact,
         255,
         {"a.txt"},
         {}},
        // A path of blanks would name the product directory itself, and
        // the recursive removal would take unlogged user data with it.
        {"recursive item whose path is only blanks",
         false,
         [](Scene& s) {
             s.product.addFile("data/user.txt");
             writeBytes(s.outside.path() / "keep", "x");
             s.file("a.txt");
             s.log.items.push_back({L"recursivedirectory", L" \t  "});
         },
         "Severe error: Installation log file {dir}/install.log corrupted\n"
         "Line 9: the path is empty or only blanks.\n",
         Match::Exact,
         255,
         {"data/user.txt", "a.txt", "install.log", "{out}/keep"},
         {}},
        // The log is read through a link; the link is logged like any file.
        {"log that is a link to a log elsewhere",
         false,
         [](Scene& s) {
             s.file("a.txt");
             s.log.items.push_back({L"file", s.wide("install.log")});
             writeBytes(s.outside.path() / "real.log", utf32le(s.log.text()));
             fs::create_symlink(s.outside.path() / "real.log", s.product.logPath());
         },
         kDone,
         Match::Exact,
         0,
         {"{out}/real.log"},
         {"a.txt", "install.log"}},
        {"log that is a link to a log elsewhere, another user",
         true,
         [](Scene& s) {
             s.file("a.txt");
             s.log.items.push_back({L"file", s.wide("install.log")});
             writeBytes(s.outside.path() / "real.log", utf32le(s.log.text()));
             fs::create_symlink(s.outside.path() / "real.log", s.product.logPath());
             s.asNobody();
         },
         kDone,
         Match::Exact,
         0,
         {"{out}/real.log"},
         {"a.txt", "install.log"}},
        // Root judges the directory that names the log, not only the file a
        // link leads to: another user could replace the link, or add the
        // items logged by relative path.
        {"log a link to root's log elsewhere, product directory another user's",
         true,
         [](Scene& s) {
             s.file("a.txt");
             s.log.items.push_back({L"file", s.wide("install.log")});
             writeBytes(s.outside.path() / "real.log", utf32le(s.log.text()));
             fs::create_symlink(s.outside.path() / "real.log", s.product.logPath());
             ::chown(s.product.dir().c_str(), kNobody, kNobody);
         },
         "Severe error: Refusing to run as root:\n{dir} is missing or can be changed by other "
         "users.\n",
         Match::Exact,
         255,
         {"a.txt", "install.log", "{out}/real.log"},
         {}},
    });
}

// The hook library: what it is, and what its call does to the run.
TEST(Faults, TheHookLibrary) {
    expectFaults({
        // The loader's reason follows the message, on a line of its own.
        {"hook library that is a text file",
         false,
         [](Scene& s) {
             s.file("a.txt");
             s.product.addFile("hook.so", "not a library\n");
             s.log.hookLibrary = s.wide("hook.so");
         },
         "Severe error: Cannot load library '{dir}/hook.so'\n{dir}/hook.so: file too short\n",
         Match::Exact,
         255,
         {"a.txt"},
         {}},
        {"hook library that is an empty file",
         false,
         [](Scene& s) {
             s.file("a.txt");
             s.product.addFile("hook.so", "");
             s.log.hookLibrary = s.wide("hook.so");
         },
         "Severe error: Cannot load library '{dir}/hook.so'\n{dir}/hook.so: file too short\n",
         Match::Exact,
         255,
         {"a.txt"},
         {}},
        {"hook library that is a directory",
         false,
         [](Scene& s) {
             s.file("a.txt");
             s.product.addDir("hook.so");
             s.log.hookLibrary = s.wide("hook.so");
         },
         "Severe error: Cannot load library '{dir}/hook.so'\n{dir}/hook.so: cannot read file data: "
         "Is a directory\n",
         Match::Exact,
         255,
         {"a.txt"},
         {}},
        // The hook runs in a child process: however it ends, the run goes
        // on only when it returned 0, and only one closing message comes.
        {"hook that calls exit",
         false,
         [](Scene& s) {
             s.file("a.txt");
             s.hook("hook_exit");
         },
         "Severe error: 'PreUninstall' call from '{hooks}/hook_exit.so'\nended the process - "
         "exit code 4\n",
         Match::Exact,
         255,
         {"a.txt"},
         {}},
        {"hook that crashes",
         false,
         [](Scene& s) {
             s.file("a.txt");
             s.hook("hook_crash");
         },
         "Severe error: 'PreUninstall' call from '{hooks}/hook_crash.so'\ncrashed - signal 11\n",
         Match::Exact,
         255,
         {"a.txt"},
         {}},
        {"hook that throws",
         false,
         [](Scene& s) {
             s.file("a.txt");
             s.hook("hook_throw");
         },
         // With the C++ runtime linked into the uninstaller, an exception from
         // a hook built against the shared runtime cannot be caught across
         // the two: it ends the hook's process by abort, reported as a crash
         // (signal 6). Either way the hook failed and nothing is removed.
         "Severe error: 'PreUninstall' call from '{hooks}/hook_throw.so'\n",
         Match::Contains,
         255,
         {"a.txt"},
         {}},
        {"hook that forks",
         false,
         [](Scene& s) {
             s.file("a.txt");
             s.hook("hook_fork");
         },
         "Severe error: 'PreUninstall' call from '{hooks}/hook_fork.so'\nforked the process\n",
         Match::Exact,
         255,
         {"a.txt"},
         {}},
        // What the hook's process holds open: the standard streams and the
        // library, never the log (whose lock would outlive the run in any
        // process the hook leaves behind).
        {"hook that looks at its descriptors",
         false,
         [](Scene& s) {
             s.file("a.txt");
             s.hookCommand("! ls -l /proc/$PPID/fd | grep -q install.log");
         },
         kDone,
         Match::Exact,
         0,
         {},
         {"a.txt"}},
        {"hook library link swapped after the library was opened",
         true,
         [](Scene& s) {
             s.file("a.txt");
             fs::copy_file(hookLibrary("hook_ok"), s.outside.path() / "good.so");
             fs::copy_file(hookLibrary("hook_run"), s.outside.path() / "evil.so");
             fs::create_symlink(s.outside.path() / "good.so", s.product.path("hook.so"));
             s.log.hookLibrary = s.wide("hook.so");
             s.options.env["HOOK_MARKER"] = (s.outside.path() / "good-ran").string();
             s.options.env["HOOK_COMMAND"] = "touch " + (s.outside.path() / "evil-ran").string();
             s.swapAfterOpening("{dir}/hook.so", "{dir}/hook.so", "{out}/evil.so");
         },
         kDone,
         Match::Exact,
         0,
         {"{out}/good-ran"},
         {"a.txt", "{out}/evil-ran"}},
    });
}

// Standard input and output, and the report's path.
TEST(Faults, TheStandardStreamsAndTheReport) {
    expectFaults({
        {"standard input closed, question asked",
         false,
         [](Scene& s) {
             s.options.args.clear();
             s.file("a.txt");
             s.options.closeStdin = true;
         },
         "Are you sure you want to completely remove Foo from your computer (yes/no)?: \n",
         Match::Exact,
         3,
         {"a.txt"},
         {}},
        {"standard input a file that answers yes",
         false,
         [](Scene& s) {
             s.options.args.clear();
             s.file("a.txt");
             writeBytes(s.outside.path() / "answer", "yes\n");
             s.options.stdinFile = (s.outside.path() / "answer").string();
         },
         kDone,
         Match::Contains,
         0,
         {},
         {"a.txt"}},
        {"standard input an empty file",
         false,
         [](Scene& s) {
             s.options.args.clear();
             s.file("a.txt");
             writeBytes(s.outside.path() / "answer", "");
             s.options.stdinFile = (s.outside.path() / "answer").string();
         },
         "(yes/no)?: ",
         Match::Contains,
         3,
         {"a.txt"},
         {}},
        {"standard output closed",
         false,
         [](Scene& s) {
             s.file("a.txt");
             s.options.args = {"-batch"};
             s.options.closeStdout = true;
         },
         "",
         Match::Exact,
         0,
         {},
         {"a.txt"}},
        // Reports often go to a shared directory such as /var/tmp: a link
        // put at the report's path is neither written through nor
        // replaced; the run stops before anything is removed.
        {"report path a link to a file outside",
         false,
         [](Scene& s) {
             s.file("a.txt");
             fs::create_directory(s.outside.path() / "reports");
             fs::create_symlink(s.outside.path() / "canary", s.outside.path() / "reports/r.json");
             s.options.args = {"-batch",
                               "--report=" + (s.outside.path() / "reports/r.json").string()};
         },
         "",
         Match::Exact,
         255,
         {"a.txt", "{out}/reports/r.json"},
         {}},
        // The streams are reopened on /dev/null before the run opens anything:
        // otherwise the log or a directory would take descriptor 0 or 1, and
        // the hook's shell (which inherits them) would find it there.
        {"standard input and output closed, reopened before anything opens",
         false,
         [](Scene& s) {
             s.file("a.txt");
             s.options.args = {"-batch"};
             s.options.closeStdin = true;
             s.options.closeStdout = true;
             s.hookCommand(
                 "test \"$(readlink /proc/$$/fd/0)\" = /dev/null && "
                 "test \"$(readlink /proc/$$/fd/1)\" = /dev/null");
         },
         "",
         Match::Exact,
         0,
         {},
         {"a.txt"}},
        {"standard output a pipe nobody reads",
         false,
         [](Scene& s) {
             s.file("a.txt");
             s.options.args = {"-batch"};
             s.closeReader = true;
         },
         "",
         Match::Exact,
         0,
         {},
         {"a.txt"}},
        {"standard output a pipe nobody reads, removal partial",
         false,
         [](Scene& s) {
             // The directory's entry is logged after it: it stays.
             s.file("d/f");
             s.log.items.push_back({L"directory", s.wide("d")});
             s.file("d/extra");
             s.options.args = {"-batch"};
             s.closeReader = true;
         },
         "",
         Match::Exact,
         2,
         {"d"},
         {"d/f", "d/extra"}},
    });
}

// The logged items on disk: permissions, ownership, links and changes between the checks and the
// removal.
TEST(Faults, TheLoggedItemsOnDisk) {
    expectFaults({
        {"directory without read permission under a recursive item",
         true,
         [](Scene& s) {
             s.product.addFile("tree/f");
             s.log.items = {{L"recursivedirectory", s.wide("tree")}};
             s.asNobody();
             ::chmod(s.product.path("tree").c_str(), 0300);
         },
         "Severe error: Unable to delete directory {dir}/tree\n  Directory not empty\n",
         Match::Exact,
         2,
         {"tree/f"},
         {}},
        // A logged file the checks cannot look up is never taken for one
        // that is gone: the run stops with the system's reason, and nothing
        // is removed.
        {"directory nobody may enter, holding a logged file",
         true,
         [](Scene& s) {
             s.file("closed/f");
             s.file("g");
             s.asNobody();
             ::chown(s.product.path("closed").c_str(), 0, 0);
             ::chmod(s.product.path("closed").c_str(), 0);
         },
         "{dir}/closed/f\n  Permission denied\n",
         Match::Contains,
         1,
         {"closed/f", "g"},
         {}},
        {"logged file not writable",
         true,
         [](Scene& s) {
             s.file("ro/f");
             s.file("g");
             s.asNobody();
             ::chmod(s.product.path("ro/f").c_str(), 0444);
         },
         "Severe error: Cannot delete the following files:\n\n{dir}/ro/f\n",
         Match::Contains,
         1,
         {"ro/f", "g"},
         {}},
        {"logged file in a directory it may not write",
         true,
         [](Scene& s) {
             s.file("ro/f");
             s.file("g");
             s.asNobody();
             ::chown(s.product.path("ro").c_str(), 0, 0);
             ::chmod(s.product.path("ro").c_str(), 0555);
         },
         "Severe error: Cannot delete the following files:\n\n{dir}/ro/f (its directory's "
         "permissions do not allow removing it)\n",
         Match::Contains,
         1,
         {"ro/f", "g"},
         {}},
        {"logged file vanishes between the checks and the removal",
         false,
         [](Scene& s) {
             s.file("a.txt");
             s.file("b.txt");
             s.hookCommand("rm {dir}/a.txt");
         },
         kDone,
         Match::Exact,
         0,
         {},
         {"a.txt", "b.txt"}},
        // A user's file, even one made while the removal runs, keeps its
        // directory: no failure.
        {"file appears in a logged directory between the checks and the removal",
         false,
         [](Scene& s) {
             s.file("d/f");
             s.log.items.push_back({L"directory", s.wide("d")});
             s.hookCommand("touch {dir}/d/new");
         },
         "Warning: Kept: {dir}/d\n"
         "  it holds 'new', which the install log does not list\n" +
             kDone,
         Match::Exact,
         0,
         {"d/new"},
         {"d/f"}},
        {"logged directories swapped for links to an outside directory",
         false,
         [](Scene& s) {
             s.product.addFile("tree/f");
             s.product.addDir("empty");
             s.outside.path();
             writeBytes(s.outside.path() / "keep", "precious");
             s.log.items = {{L"recursivedirectory", s.wide("tree")},
                            {L"directory", s.wide("empty")}};
             s.hookCommand(
                 "rm -r {dir}/tree {dir}/empty && ln -s {out} {dir}/tree && "
                 "ln -s {out} {dir}/empty");
         },
         kDone,
         Match::Exact,
         0,
         {"{out}/keep"},
         {"tree", "empty"}},
        {"recursive tree deeper than the descriptor limit",
         false,
         [](Scene& s) {
             fs::path deep = s.product.path("deep");
             for (int level = 0; level < 200; ++level) {
                 deep /= "d";
             }
             fs::create_directories(deep);
             writeBytes(deep / "f", "bottom");
             s.log.items = {{L"recursivedirectory", s.wide("deep")}};
             s.options.openFileLimit = 64;
         },
         kDone,
         Match::Exact,
         0,
         {},
         {"deep"}},
        // A service account may change its own data directory: a link it
        // put there is not followed, and the checks say so before anything
        // is removed.
        {"logged path through a link in a directory another user owns",
         true,
         [](Scene& s) {
             s.product.addDir("data");
             ::chown(s.product.path("data").c_str(), kNobody, kNobody);
             writeBytes(s.outside.path() / "f", "precious");
             fs::create_symlink(s.outside.path(), s.product.path("data/sub"));
             ::lchown(s.product.path("data/sub").c_str(), kNobody, kNobody);
             s.file("g");
             s.log.items.push_back({L"file", s.wide("data/sub/f")});
             s.log.items.push_back({L"file", s.wide("data/sub")});
         },
         "Severe error: Cannot delete the following files:\n\n{dir}/data/sub/f\n"
         "  refused: the way to it can be changed by other users\n",
         Match::Contains,
         1,
         {"{out}/f", "data/sub", "g"},
         {}},
        // A swap made after the checks: the removal resolves the way again
        // and refuses it, even for a link root owns, since the directory
        // holding it is the service account's; the link goes as a link.
        {"directory swapped for a link after the checks, under another user's directory",
         true,
         [](Scene& s) {
             s.product.addDir("data");
             s.file("data/sub/f");
             s.log.items.push_back({L"directory", s.wide("data/sub")});
             s.file("g");
             for (const char* path : {"data", "data/sub", "data/sub/f"}) {
                 ::chown(s.product.path(path).c_str(), kNobody, kNobody);
             }
             writeBytes(s.outside.path() / "f", "precious");
             s.hookCommand("rm -r {dir}/data/sub && ln -s {out} {dir}/data/sub");
         },
         "Severe error: Unable to delete file {dir}/data/sub/f\n"
         "  refused: the way to it can be changed by other users\n",
         Match::Exact,
         2,
         {"{out}/f", "data"},
         {"data/sub", "g"}},
        {"data directory owned by a service account",
         true,
         [](Scene& s) {
             s.file("data/sub/y");
             s.log.items.push_back({L"directory", s.wide("data/sub")});
             s.file("data/x");
             s.log.items.push_back({L"directory", s.wide("data")});
             for (const char* path : {"data", "data/sub", "data/sub/y", "data/x"}) {
                 ::chown(s.product.path(path).c_str(), kNobody, kNobody);
             }
         },
         kDone,
         Match::Exact,
         0,
         {},
         {"data"}},
        // A product reached through a link that root owns, in a directory
        // only root can change (as /opt/foo -> /srv/foo).
        {"logged paths through a link the running user owns",
         false,
         [](Scene& s) {
             fs::create_directories(s.outside.path() / "real");
             writeBytes(s.outside.path() / "real/f", "product");
             writeBytes(s.outside.path() / "real/keep", "precious");
             fs::create_symlink(s.outside.path() / "real", s.product.path("opt"));
             s.log.items = {{L"file", s.wide("opt/f")}, {L"file", s.wide("opt")}};
         },
         kDone,
         Match::Exact,
         0,
         {"{out}/real/keep"},
         {"{out}/real/f", "opt"}},
        // Relative items belong to the executable's directory, wherever the
        // run was started from.
        {"relative items, started from a directory holding the same names",
         false,
         [](Scene& s) {
             s.product.addFile("a.txt");
             writeBytes(s.outside.path() / "a.txt", "precious");
             s.log.items = {{L"file", L"a.txt"}};
             s.options.cwd = s.outside.path().string();
         },
         kDone,
         Match::Exact,
         0,
         {"{out}/a.txt"},
         {"a.txt"}},
        // The hook takes the executable's directory away from this user: the
        // run cannot return there and stops before removing anything.
        {"executable's directory out of reach after the hook",
         true,
         [](Scene& s) {
             s.file("a.txt");
             s.hookCommand("chmod 000 {dir}");
             // A copy the unprivileged run can load wherever the build tree
             // lies (a clone in a directory of mode 0700, say).
             const fs::path copy = s.product.dir() / "hook_run.so";
             fs::copy_file(hookLibrary("hook_run"), copy);
             s.log.hookLibrary = widen(copy.string());
             s.asNobody();
         },
         "Severe error: Unable to change to directory {dir}\n",
         Match::Exact,
         255,
         {"a.txt"},
         {}},
        // The reason under a failure speaks the message language.
        {"directory that stays, German log",
         false,
         // The directory is logged before its entry: it is not empty when
         // the removal reaches it.
         [](Scene& s) {
             s.product.addFile("d/extra");
             s.log.items.push_back({L"directory", s.wide("d")});
             s.file("d/extra");
             s.log.language = L"5";
             s.options.env["LC_ALL"] = "de_DE.UTF-8";
         },
         "Schwerwiegender Fehler: Verzeichnis {dir}/d kann nicht gelöscht werden\n"
         "  Verzeichnis nicht leer: erster verbliebener Verzeichniseintrag 'extra'\n",
         Match::Exact,
         2,
         {"d"},
         {"d/extra"}},
        // An error part-way: it is shown, then what failed before it, then
        // how many items were not attempted.
        // Memory runs out at the item after a.txt (a preloaded library
        // plays it): the error, what failed before it, and the count of
        // items not attempted.
        {"error that stops the removal part-way",
         false,
         [](Scene& s) {
             // The directory's entry is logged after it (and never
             // reached): a failure, not a user's file.
             s.product.addFile("d/extra");
             s.log.items.push_back({L"directory", s.wide("d")});
             s.file("a.txt");
             s.file("b.txt");
             s.log.items.push_back({L"file", s.wide("d/extra")});
             s.options.env["LD_PRELOAD"] = hookLibrary("preload_failnew").string();
             // One thread: the failure strikes the thread that removed
             // a.txt, and on one thread b.txt comes next.
             s.options.oneCore = true;
         },
         "Severe error: Out of memory\n"
         "Severe error: Unable to delete directory {dir}/d\n"
         "  directory not empty: first remaining entry 'extra'\n"
         "Severe error: Removal interrupted: logged items not removed: 2.\n",
         Match::Exact,
         2,
         {"d/extra", "b.txt"},
         {"a.txt"}},
        // A log written under UTF-8, a run under a Latin-1 locale, and a
        // file that holds the locale's bytes of a logged name: it is not the
        // installed one, and nobody can tell which is. Neither goes.
        {"logged name whose locale bytes name another file",
         false,
         [](Scene& s) {
             s.file("caf\xc3\xa9.desktop");
             s.file("plain.txt");
             s.product.addFile("caf\xe9.desktop", "unrelated");
             writeBytes(s.outside.path() / "caf\xe9.desktop", "canary");
             s.options.env["LC_ALL"] = "de_DE.ISO-8859-1";
         },
         "Severe error: Cannot delete the following files:\n\n"
         "{dir}/caf\xe9.desktop (ambiguous: the name exists both in UTF-8 and in the "
         "locale's encoding)\n\n"
         "Ensure they are not being used by other applications\n"
         "and you have the necessary permissions.\n",
         Match::Exact,
         1,
         {"caf\xc3\xa9.desktop", "caf\xe9.desktop", "plain.txt", "{out}/caf\xe9.desktop"},
         {}},
    });
}

// Out of memory never aborts the run: before the removal it is an error like
// any other (message 51, status 255, nothing removed); during the removal the
// items not yet handled stay and the status says so (2).
TEST(Faults, OutOfMemoryNeverAborts) {
    if (std::getenv("UNINSTALL_E2E_WRAPPER") != nullptr || std::getenv("ASAN_OPTIONS") != nullptr ||
        std::getenv("TSAN_OPTIONS") != nullptr) {
        GTEST_SKIP() << "memory limits and a replaced operator new need the plain build";
    }
    const struct {
        std::string fault;
        std::function<void(Scene&)> arrange;
        std::string out;
        int status;
        std::vector<std::string> left;
        std::vector<std::string> gone;
    } cases[] = {
        // The log's text takes more memory than the process may have.
        {"log larger than the memory left",
         [](Scene& s) {
             s.product.writeLog(s.log);
             ASSERT_EQ(::truncate(s.product.logPath().c_str(), off_t{1} << 30), 0);
             s.options.addressSpaceLimit = rlim_t{512} << 20;
         },
         "Severe error: Out of memory\n",
         255,
         {"a.txt", "b.txt", "c.txt"},
         {}},
        {"memory runs out after the first item",
         [](Scene& s) {
             s.product.writeLog(s.log);
             s.options.env["LD_PRELOAD"] = hookLibrary("preload_failnew").string();
         },
         // The error, then how many logged items were not attempted.
         "Severe error: Out of memory\n"
         "Severe error: Removal interrupted: logged items not removed: 2.\n",
         2,
         {"b.txt", "c.txt"},
         {"a.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Scene scene;
        scene.options.args = {"-batch"};
        writeBytes(scene.outside.path() / "canary", "canary");
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            scene.file(name);
        }
        c.arrange(scene);
        Result r = run(scene.product.exe(), scene.options);
        EXPECT_EQ(r.out, c.out) << r;
        EXPECT_EQ(r.status, c.status) << r;
        for (const std::string& path : c.left) {
            EXPECT_TRUE(scene.product.has(path)) << path << " was removed";
        }
        for (const std::string& path : c.gone) {
            EXPECT_FALSE(scene.product.has(path)) << path << " is still there";
        }
        EXPECT_EQ(readFile(scene.outside.path() / "canary"), "canary");
    }
}

// A logged path longer than the system takes in one call is walked one
// component at a time, by the checks as by the removal, and removed like any
// other. A single name longer than a file system allows cannot be looked
// up: the checks say so, and nothing is removed. The dry run says the same.
TEST(Faults, OverlongLoggedPaths) {
    for (const bool overlongName : {false, true}) {
        for (const char* mode : {"--dry-run", "-batch"}) {
            SCOPED_TRACE(std::string(overlongName ? "with" : "without") + " an over-long name, " +
                         mode);
            Product product;
            const std::string relative = makeOverlongPath(product.dir());
            const std::string name = std::string(300, 'n');
            product.addFile("a.txt");
            Log log;
            log.items = {{L"file", product.wide(relative)},
                         {L"directory", product.wide(relative.substr(0, relative.rfind('/')))},
                         {L"file", product.wide("a.txt")}};
            if (overlongName) {
                log.items.push_back({L"file", product.wide(name)});
            }
            product.writeLog(log);
            RunOptions options;
            options.args = {mode};
            Result r = run(product.exe(), options);
            const bool dryRun = std::string(mode) == "--dry-run";
            if (overlongName) {
                EXPECT_EQ(r.status, 1) << r;
                EXPECT_NE(r.out.find(product.path(name).string() + "\n  File name too long\n"),
                          std::string::npos)
                    << r;
            } else {
                EXPECT_EQ(r.status, 0) << r;
            }
            const bool gone = !overlongName && !dryRun;
            EXPECT_EQ(overlongPresent(product.dir(), relative), !gone);
            EXPECT_EQ(product.has("a.txt"), !gone);
        }
    }
}

// A mount made by a test, undone (lazily) when the object goes.
class Mount {
  public:
    Mount(const fs::path& source, const fs::path& target) : target(target) {
        mounted = ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    explicit Mount(const fs::path& target) : target(target), mounted(true) {}
    ~Mount() {
        if (mounted) {
            ::umount2(target.c_str(), MNT_DETACH);
        }
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

    fs::path target;
    bool mounted = false;
};

// A recursive item never empties another file system mounted on it or in
// it, whether the kernel gives mount ids or the mount table has to tell, and
// without either the walk does not go where it cannot tell. The mounts live
// in a private mount namespace of this test process.
TEST(Faults, MountsKeepTheirContent) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root for mounts";
    }
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        GTEST_SKIP() << "no private mount namespace here (errno " << errno << ")";
    }
    const std::string mounted = "a file system is mounted here; its content stays";
    const std::string unknown =
        "cannot tell whether a file system is mounted here; its content stays";
    enum class Kernel { MountIds, TableOnly, Neither };
    const struct {
        std::string fault;
        Kernel kernel;
        // Mounted before the run, relative to the product ("" for none).
        std::string mountOn;
        bool mountInHook;
        std::string seen;
        Match match;
        int status;
    } cases[] = {
        {"recursive item that is a mount point", Kernel::MountIds, "tree", false,
         "{dir}/tree\n  " + mounted + "\n", Match::Contains, 1},
        {"recursive item mounted on after the checks", Kernel::MountIds, "", true,
         "Severe error: Unable to delete directory {dir}/tree\n  " + mounted + "\n", Match::Exact,
         2},
        {"recursive item that is a mount point, no mount ids", Kernel::TableOnly, "tree", false,
         "{dir}/tree\n  " + mounted + "\n", Match::Contains, 1},
        {"bind mount inside a recursive item, no mount ids", Kernel::TableOnly, "tree/a/bound",
         false,
         "Severe error: Unable to delete directory {dir}/tree\n"
         "  directory not empty: first remaining entry 'a'\n",
         Match::Exact, 2},
        {"recursive item, neither mount ids nor mount table", Kernel::Neither, "", false,
         "{dir}/tree\n  " + unknown + "\n", Match::Contains, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Scene scene;
        scene.options.args = {"-batch"};
        writeBytes(scene.outside.path() / "keep", "precious");
        scene.product.addFile("tree/top");
        scene.product.addFile("tree/a/mid");
        scene.product.addDir("tree/a/bound");
        scene.log.items = {{L"recursivedirectory", scene.wide("tree")}};
        if (c.kernel != Kernel::MountIds) {
            scene.options.env["LD_PRELOAD"] = (hooksDir() / "shim_nomountid.so").string();
            // A sanitizer runtime wants to come first; the shim only wraps
            // two calls and does not mind.
            scene.options.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
        }
        if (c.kernel == Kernel::Neither) {
            scene.options.env["SHIM_NO_MOUNTINFO"] = "1";
        }
        if (c.mountInHook) {
            scene.hookCommand("mount --bind {out} {dir}/tree");
        }
        scene.product.writeLog(scene.log);
        std::optional<Mount> before;
        if (!c.mountOn.empty()) {
            before.emplace(scene.outside.path(), scene.product.path(c.mountOn));
            ASSERT_TRUE(before->mounted) << "errno " << errno;
        }
        std::optional<Mount> byHook;
        if (c.mountInHook) {
            byHook.emplace(scene.product.path("tree"));
        }
        Result r = run(scene.product.exe(), scene.options);
        const std::string seen = expand(c.seen, scene.product.dir(), scene.outside.path());
        if (c.match == Match::Exact) {
            EXPECT_EQ(r.out, seen) << r;
        } else {
            EXPECT_NE(r.out.find(seen), std::string::npos) << r;
        }
        EXPECT_EQ(r.status, c.status) << r;
        EXPECT_EQ(readFile(scene.outside.path() / "keep"), "precious");
        byHook.reset();
        before.reset();
    }
}

// Run as root, the uninstaller removes nothing when another user could
// change the log, a directory above it or the hook library.
TEST(Faults, RootRefusesPathsOthersCanChange) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the refusal applies to root only";
    }
    const std::string refusal =
        "Severe error: Refusing to run as root:\n{path} is missing or can be changed "
        "by other users.\n";
    const struct {
        std::string fault;
        // Arranges the fault; returns the path the refusal names, empty when
        // the run goes on.
        std::function<std::string(Scene&)> arrange;
    } cases[] = {
        {"product directory writable by everyone",
         [](Scene& s) {
             ::chmod(s.product.dir().c_str(), 0777);
             return s.product.dir().string();
         }},
        {"log writable by everyone",
         [](Scene& s) {
             s.product.writeLog(s.log);
             ::chmod(s.product.logPath().c_str(), 0666);
             return s.product.logPath().string();
         }},
        {"log owned by another user",
         [](Scene& s) {
             s.product.writeLog(s.log);
             ::chown(s.product.logPath().c_str(), kNobody, kNobody);
             return s.product.logPath().string();
         }},
        {"log a link into a directory writable by everyone",
         [](Scene& s) {
             fs::create_directories(s.outside.path() / "open");
             ::chmod((s.outside.path() / "open").c_str(), 0777);
             writeBytes(s.outside.path() / "open/real.log", utf32le(s.log.text()));
             fs::create_symlink(s.outside.path() / "open/real.log", s.product.logPath());
             return (s.outside.path() / "open").string();
         }},
        {"hook library writable by everyone",
         [](Scene& s) {
             fs::copy_file(hookLibrary("hook_ok"), s.product.path("hook.so"));
             ::chmod(s.product.path("hook.so").c_str(), 0666);
             s.log.hookLibrary = s.wide("hook.so");
             return s.product.path("hook.so").string();
         }},
        {"hook library named relatively, writable by everyone",
         [](Scene& s) {
             s.product.addDir("lib");
             fs::copy_file(hookLibrary("hook_ok"), s.product.path("lib/hook.so"));
             ::chmod(s.product.path("lib/hook.so").c_str(), 0666);
             s.log.hookLibrary = L"lib/hook.so";
             return s.product.path("lib/hook.so").string();
         }},
        // A name that does not exist is refused wherever it would appear:
        // others may create names in a writable directory, and in a sticky
        // one too.
        {"missing hook library in a directory writable by everyone",
         [](Scene& s) {
             s.product.addDir("lib", 0777);
             s.log.hookLibrary = s.wide("lib/hook.so");
             return s.product.path("lib/hook.so").string();
         }},
        {"missing hook library in a sticky directory",
         [](Scene& s) {
             s.product.addDir("lib", 01777);
             s.log.hookLibrary = s.wide("lib/hook.so");
             return s.product.path("lib/hook.so").string();
         }},
        // An existing library fares no better there: anyone may have moved
        // a library of root's in under the logged name.
        {"hook library in a sticky directory",
         [](Scene& s) {
             s.product.addDir("lib", 01777);
             fs::copy_file(hookLibrary("hook_ok"), s.product.path("lib/hook.so"));
             ::chmod(s.product.path("lib/hook.so").c_str(), 0644);
             s.log.hookLibrary = s.wide("lib/hook.so");
             return s.product.path("lib").string();
         }},
        {"missing hook library in a directory only root can write",
         [](Scene& s) {
             s.product.addDir("lib", 0755);
             s.log.hookLibrary = s.wide("lib/hook.so");
             return s.product.path("lib/hook.so").string();
         }},
        {"product in a root-owned 0755 directory, hook library 0755",
         [](Scene& s) {
             fs::copy_file(hookLibrary("hook_ok"), s.product.path("hook.so"));
             ::chmod(s.product.path("hook.so").c_str(), 0755);
             s.log.hookLibrary = s.wide("hook.so");
             return std::string();
         }},
    };
    for (const auto& c : cases) {
        for (const char* mode : {"-batch", "--dry-run"}) {
            SCOPED_TRACE(c.fault + " " + mode);
            Scene scene;
            scene.file("a.txt");
            const std::string offender = c.arrange(scene);
            if (!pathExists(scene.product.logPath())) {
                scene.product.writeLog(scene.log);
            }
            const fs::path marker = scene.outside.path() / "hook-ran";
            scene.options.args = {mode};
            scene.options.env["HOOK_MARKER"] = marker.string();
            Result r = run(scene.product.exe(), scene.options);
            if (offender.empty()) {
                EXPECT_EQ(r.status, 0) << r;
                EXPECT_EQ(scene.product.has("a.txt"), std::string(mode) == "--dry-run");
                continue;
            }
            std::string expected = refusal;
            expected.replace(expected.find("{path}"), 6, offender);
            EXPECT_EQ(r.out, expected) << r;
            EXPECT_EQ(r.status, 255) << r;
            EXPECT_TRUE(scene.product.has("a.txt"));
            EXPECT_FALSE(pathExists(marker)) << "the hook was loaded";
        }
    }
}

// Another user runs it in the same directory: no refusal, the removal goes
// on as far as that user's rights reach.
TEST(Faults, UnprivilegedUserIsNotRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to switch to an unprivileged account";
    }
    Scene scene;
    scene.file("a.txt");
    ::chmod(scene.product.path("a.txt").c_str(), 0666);
    ::chmod(scene.product.dir().c_str(), 0777);
    scene.product.writeLog(scene.log);
    ::chmod(scene.product.logPath().c_str(), 0666);
    scene.options.args = {"-batch"};
    scene.options.unprivileged = true;
    Result r = run(scene.product.exe(), scene.options);
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, kDone);
    EXPECT_FALSE(scene.product.has("a.txt"));
}

}  // namespace
}  // namespace uninstall::test
