// SPDX-License-Identifier: MIT
// The fault table: what goes wrong around a run, what the user sees, how the
// run ends and what stays on disk. Each row arranges one fault in a fresh
// product, runs the real binary and compares.
//
// Not here, because the binary cannot be pointed at another process table:
// an unreadable /proc counts as "nothing runs" (FilterTest.
// UnreadableProcessTableMeansNothingRuns, ExecTest.
// UnreadableTableCountsAsUnknown in the unit tests).
#include <sys/stat.h>

#include <functional>

#include "harness.h"

namespace e2e {
namespace {

const std::string kDone = "All components of Foo were successfully removed from your computer.\n";

fs::path hookLibrary(const std::string& name) {
    return hooksDir() / (name + ".so");
}

// `{dir}` and `{out}` in a text stand for the product directory and the
// directory outside the product.
std::string expand(std::string text, const fs::path& dir, const fs::path& outside) {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{dir}", dir.string()},
                                     {"{out}", outside.string()}}) {
        for (std::size_t at; (at = text.find(key)) != std::string::npos;) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

// One fault, arranged in `product` with `outside` as the world beyond it.
struct Scene {
    Product product;
    TempDir outside{"uninstall-outside"};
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

TEST(Faults, EachFaultEndsAsTheTableSays) {
    const Fault faults[] = {
        {"directory without read permission under a recursive item",
         true,
         [](Scene& s) {
             s.product.addFile("tree/f");
             s.log.items = {{L"recursivedirectory", s.wide("tree")}};
             s.asNobody();
             ::chmod(s.product.path("tree").c_str(), 0300);
         },
         "Severe error: Unable to delete directory {dir}/tree\n",
         Match::Exact,
         2,
         {"tree/f"},
         {}},
        // The checks judge a logged file by its own write permission and
        // count one they cannot examine as absent; the removal then fails
        // on it and says so.
        {"directory nobody may enter, holding a logged file",
         true,
         [](Scene& s) {
             s.file("closed/f");
             s.file("g");
             s.asNobody();
             ::chown(s.product.path("closed").c_str(), 0, 0);
             ::chmod(s.product.path("closed").c_str(), 0);
         },
         "Severe error: Unable to delete file {dir}/closed/f\n",
         Match::Exact,
         2,
         {"closed/f"},
         {"g"}},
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
        {"file appears in a logged directory between the checks and the removal",
         false,
         [](Scene& s) {
             s.file("d/f");
             s.log.items.push_back({L"directory", s.wide("d")});
             s.hookCommand("touch {dir}/d/new");
         },
         "Severe error: Unable to delete directory {dir}/d\n",
         Match::Exact,
         2,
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
        {"hook library that is a text file",
         false,
         [](Scene& s) {
             s.file("a.txt");
             s.product.addFile("hook.so", "not a library\n");
             s.log.hookLibrary = s.wide("hook.so");
         },
         "Severe error: Cannot load library '{dir}/hook.so'\n",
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
         "Severe error: Cannot load library '{dir}/hook.so'\n",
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
         "Severe error: Cannot load library '{dir}/hook.so'\n",
         Match::Exact,
         255,
         {"a.txt"},
         {}},
        {"log that is a directory",
         false,
         [](Scene& s) {
             s.product.addFile("a.txt");
             s.product.addDir("install.log");
         },
         "Severe error: Unable to read file {dir}/install.log\n",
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
         "Severe error: Unable to read file {dir}/install.log\n",
         Match::Exact,
         255,
         {"a.txt"},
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
        {"standard input closed, question asked",
         false,
         [](Scene& s) {
             s.options.args.clear();
             s.file("a.txt");
             s.options.closeStdin = true;
         },
         "Are you sure you want to completely remove Foo from your computer (yes/no)?: \n",
         Match::Exact,
         0,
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
         0,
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
             s.file("d/f");
             s.product.addFile("d/extra");
             s.log.items.push_back({L"directory", s.wide("d")});
             s.options.args = {"-batch"};
             s.closeReader = true;
         },
         "",
         Match::Exact,
         2,
         {"d/extra"},
         {"d/f"}},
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
    };

    for (const Fault& f : faults) {
        SCOPED_TRACE(f.fault);
        if (f.needsRoot && ::geteuid() != 0) {
            continue;  // needs root to switch to the unprivileged account
        }
        Scene scene;
        scene.options.args = {"-batch"};
        f.arrange(scene);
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
            EXPECT_TRUE(present(located(scene, path))) << path << " was removed";
        }
        for (const std::string& path : f.gone) {
            EXPECT_FALSE(present(located(scene, path))) << path << " is still there";
        }
    }
}

// A logged path longer than the system takes in one call: the item fails
// with its own message and the rest of the removal goes on.
TEST(Faults, OverlongLoggedPathFailsItsItem) {
    Product product;
    const std::string relative = makeOverlongPath(product.dir());
    product.addFile("a.txt");
    Log log;
    log.items = {{L"file", product.wide(relative)}, {L"file", product.wide("a.txt")}};
    product.writeLog(log);
    RunOptions options;
    options.args = {"-batch"};
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 2) << r;
    EXPECT_EQ(r.out,
              "Severe error: Unable to delete file " + product.path(relative).string() + "\n")
        << r;
    EXPECT_TRUE(overlongPresent(product.dir(), relative));
    EXPECT_FALSE(product.has("a.txt"));
}

// Run as root, the uninstaller removes nothing when another user could
// change the log, a directory above it or the hook library.
TEST(Faults, RootRefusesPathsOthersCanChange) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the refusal applies to root only";
    }
    const std::string refusal =
        "Severe error: Refusing to run as root: {path} can be changed "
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
        {"missing hook library in a directory writable by everyone",
         [](Scene& s) {
             s.product.addDir("lib", 0777);
             s.log.hookLibrary = s.wide("lib/hook.so");
             return s.product.path("lib").string();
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
            if (!present(scene.product.logPath())) {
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
            EXPECT_FALSE(present(marker)) << "the hook was loaded";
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
}  // namespace e2e
