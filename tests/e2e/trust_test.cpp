// SPDX-License-Identifier: MIT
// What the checks trust and what they do when they cannot look: ground that
// others can add names to, a file system another user mounted, ways the
// running user cannot walk, a limit on open descriptors. Each case runs the
// real binary twice, as a dry run and as a removal, and the two must agree:
// either everything goes, or nothing does and the output says why. A canary
// outside the product must survive every case.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "harness.h"

namespace uninstall::test {
namespace {

const std::string kUntrusted = "  refused: the way to it can be changed by other users\n";

// `{dir}` in a text stands for the product directory.
std::string expandDir(std::string text, const fs::path& dir) {
    for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) {
        text.replace(at, 5, dir.string());
    }
    return text;
}

// Runs the product's uninstaller as a dry run and as a removal (as `user`
// when unprivileged) and checks that both stop with status 1, say `seen`,
// and leave every path of `left` (relative to the product) in place.
void expectBlocked(const Product& product, const std::string& seen,
                   const std::vector<std::string>& left, bool unprivileged = false) {
    for (const char* mode : {"--dry-run", "-batch"}) {
        SCOPED_TRACE(mode);
        RunOptions options;
        options.args = {mode};
        options.unprivileged = unprivileged;
        const Result r = run(product.exe(), options);
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_NE(r.out.find(expandDir(seen, product.dir())), std::string::npos) << r;
        for (const std::string& path : left) {
            EXPECT_TRUE(product.has(path)) << path << " was removed";
        }
    }
}

// Runs `command` (a shell command line) as the unprivileged account.
int runAsNobody(const std::string& command) {
    const std::string line = "setpriv --reuid " + std::to_string(kNobody) + " --regid " +
                             std::to_string(kNobody) + " --clear-groups sh -c '" + command + "'";
    return std::system(line.c_str());
}

// A root-owned link that another user renamed into a sticky directory, where
// a logged name was missing: anyone may add a name there, so the link is not
// followed and the run stops before it removes anything.
TEST(Trust, LinkMovedIntoStickyDirectoryIsNotFollowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    Product product;
    SharedDir outside("uninstall-outside");
    fs::create_directories(outside.path() / "secret");
    writeBytes(outside.path() / "secret/f", "precious");
    fs::create_directories(outside.path() / "theirs");
    ASSERT_EQ(::chown((outside.path() / "theirs").c_str(), kNobody, kNobody), 0);
    // A link of root's that happens to lie in a directory the other user
    // can write (root made it there once, say).
    fs::create_symlink(outside.path() / "secret", outside.path() / "theirs/cache");
    product.addDir("tmp", 01777);
    product.addFile("a.txt");
    Log log;
    log.items = {{L"file", product.wide("tmp/cache/f")}, {L"file", product.wide("a.txt")}};
    product.writeLog(log);
    ASSERT_EQ(runAsNobody("mv " + (outside.path() / "theirs/cache").string() + " " +
                          product.path("tmp/cache").string()),
              0);
    struct stat moved;
    ASSERT_EQ(::lstat(product.path("tmp/cache").c_str(), &moved), 0);
    ASSERT_TRUE(S_ISLNK(moved.st_mode) && moved.st_uid == 0);

    expectBlocked(product, "{dir}/tmp/cache/f\n" + kUntrusted, {"a.txt", "tmp/cache"});
    EXPECT_EQ(readFile(outside.path() / "secret/f"), "precious");
}

// A way the running user cannot walk is never taken for an item that is not
// there: the run stops with the system's reason and removes nothing.
TEST(Trust, UnsearchableDirectoryBlocksTheRun) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to switch to an unprivileged account";
    }
    const struct {
        std::string fault;
        std::string closed;  // made root's, mode `mode`
        mode_t mode;
        std::vector<std::string> files;
        std::string seen;
    } cases[] = {
        {"logged file in a directory nobody may enter",
         "closed",
         0,
         {"closed/f"},
         "{dir}/closed/f\n  Permission denied\n"},
        {"logged file below a directory only root may enter",
         "closed",
         0700,
         {"closed/sub/f"},
         "{dir}/closed/sub/f\n  Permission denied\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Product product;
        Log log;
        for (const std::string& file : c.files) {
            product.addFile(file);
            log.items.push_back({L"file", product.wide(file)});
        }
        product.addFile("g");
        log.items.push_back({L"file", product.wide("g")});
        log.items.push_back({L"file", product.wide("install.log")});
        product.writeLog(log);
        for (const auto& entry : fs::recursive_directory_iterator(product.dir())) {
            ::lchown(entry.path().c_str(), kNobody, kNobody);
        }
        ::chown(product.dir().c_str(), kNobody, kNobody);
        ::chown(product.path(c.closed).c_str(), 0, 0);
        ::chmod(product.path(c.closed).c_str(), c.mode);
        std::vector<std::string> left = c.files;
        left.insert(left.end(), {"g", "install.log", "uninstall"});
        expectBlocked(product, c.seen, left, true);
        ::chmod(product.path(c.closed).c_str(), 0755);
    }
}

// Under any limit on open descriptors, a deep product either goes entirely
// or stays entirely, with the reason; the dry run says which beforehand.
TEST(Trust, DescriptorLimitNeverStopsTheRemovalHalfWay) {
    if (std::getenv("UNINSTALL_E2E_WRAPPER") != nullptr) {
        GTEST_SKIP() << "a wrapper such as valgrind takes descriptors of its own from the limit";
    }
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer runtimes need descriptors of their own from the limit";
#endif
    constexpr int kDepth = 14;
    constexpr rlim_t kLowest = 9;
    constexpr rlim_t kHighest = 28;
    bool removed = false;
    bool blocked = false;
    for (rlim_t limit = kLowest; limit <= kHighest; ++limit) {
        SCOPED_TRACE("ulimit -n " + std::to_string(limit));
        Product product;
        Log log;
        std::string deep = "d";
        for (int level = 1; level < kDepth; ++level) {
            deep += "/d";
        }
        // The deepest directory holds a tree removed as a whole: the walk
        // to it and the walk through it need their descriptors at once.
        product.addFile(deep + "/f");
        product.addFile(deep + "/tree/a/b/c/f");
        log.items.push_back({L"recursivedirectory", product.wide(deep + "/tree")});
        for (std::string level = deep; !level.empty();) {
            log.items.push_back({L"file", product.wide(level + "/f")});
            log.items.push_back({L"directory", product.wide(level)});
            const std::size_t slash = level.rfind('/');
            level = slash == std::string::npos ? "" : level.substr(0, slash);
            if (!level.empty()) {
                product.addFile(level + "/f");
            }
        }
        for (const char* name : {"uninstall", "install.log"}) {
            log.items.push_back({L"file", product.wide(name)});
        }
        log.items.push_back({L"directory", product.wide()});
        product.writeLog(log);

        RunOptions options;
        options.openFileLimit = limit;
        options.args = {"--dry-run"};
        const Result dry = run(product.exe(), options);
        options.args = {"-batch"};
        const Result real = run(product.exe(), options);
        EXPECT_EQ(dry.status, real.status) << dry << real;
        if (real.status == 0) {
            removed = true;
            EXPECT_FALSE(pathExists(product.dir())) << real;
            continue;
        }
        blocked = true;
        EXPECT_TRUE(real.status == 1 || real.status == 255) << real;
        EXPECT_FALSE(real.out.empty()) << real;
        if (real.status == 1) {
            EXPECT_NE(real.out.find("Too many open files"), std::string::npos) << real;
        }
        for (const std::string& path : {deep + "/f", std::string("d/f"), deep + "/tree/a/b/c/f",
                                        std::string("install.log"), std::string("uninstall")}) {
            EXPECT_TRUE(product.has(path)) << path << " was removed";
        }
    }
    // The range spans both outcomes, so the boundary between them is tested.
    EXPECT_TRUE(removed);
    EXPECT_TRUE(blocked);
}

// A mount made by a test in this process's private mount namespace, undone
// (lazily) when the object goes.
class Unmount {
  public:
    explicit Unmount(fs::path target) : target(std::move(target)) {}
    ~Unmount() { ::umount2(target.c_str(), MNT_DETACH); }
    Unmount(const Unmount&) = delete;
    Unmount& operator=(const Unmount&) = delete;

  private:
    fs::path target;
};

// Whether `path` has become the root of another file system than `parent`.
bool mountedOn(const fs::path& path, const fs::path& parent) {
    struct stat st;
    struct stat above;
    return ::stat(path.c_str(), &st) == 0 && ::stat(parent.c_str(), &above) == 0 &&
           st.st_dev != above.st_dev;
}

// Another user mounts a FUSE file system in a sticky directory, where a
// logged name was missing. Its daemon says root owns the directory and the
// link it serves, which leads outside the product: nothing on such a mount
// is believed, and the run stops before it removes anything.
TEST(Trust, FileSystemAnotherUserMountedVouchesForNothing) {
    const std::string server = E2E_FUSE_TREE;
    if (server.empty()) {
        GTEST_SKIP() << "libfuse3 was not found at build time (apt-get install libfuse3-dev)";
    }
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to set up the mount namespace";
    }
    if (!pathExists("/dev/fuse") || !pathExists("/usr/bin/fusermount3") ||
        !pathExists("/etc/fuse.conf")) {
        GTEST_SKIP() << "no FUSE here (/dev/fuse, fusermount3 and /etc/fuse.conf from fuse3)";
    }
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        GTEST_SKIP() << "no private mount namespace here (errno " << errno << ")";
    }
    // This namespace's own /etc/fuse.conf lets users offer their mounts to
    // others (root among them).
    SharedDir conf("uninstall-fuseconf");
    writeBytes(conf.path() / "fuse.conf", "user_allow_other\n");
    ASSERT_EQ(
        ::mount((conf.path() / "fuse.conf").c_str(), "/etc/fuse.conf", nullptr, MS_BIND, nullptr),
        0)
        << "errno " << errno;
    const Unmount confMount("/etc/fuse.conf");
    // And its /dev/fuse lets any user open it, as a system's usually does.
    struct stat device;
    ASSERT_EQ(::stat("/dev/fuse", &device), 0);
    const fs::path node = conf.path() / "fuse";
    if (::mknod(node.c_str(), S_IFCHR | 0666, device.st_rdev) != 0 ||
        ::chmod(node.c_str(), 0666) != 0 ||
        ::mount(node.c_str(), "/dev/fuse", nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "cannot offer /dev/fuse to other users here (errno " << errno << ")";
    }
    const Unmount deviceMount("/dev/fuse");

    Product product;
    SharedDir outside("uninstall-outside");
    fs::create_directories(outside.path() / "secret");
    writeBytes(outside.path() / "secret/f", "precious");
    product.addDir("tmp", 01777);
    product.addDir("tmp/mnt");
    ASSERT_EQ(::chown(product.path("tmp/mnt").c_str(), kNobody, kNobody), 0);
    product.addFile("a.txt");
    Log log;
    log.items = {{L"file", product.wide("tmp/mnt/link/f")},
                 {L"directory", product.wide("tmp/mnt/dir")},
                 {L"file", product.wide("a.txt")}};
    product.writeLog(log);

    RunOptions daemon;
    daemon.unprivileged = true;
    daemon.unwrapped = true;
    daemon.args = {(outside.path() / "secret").string(), product.path("tmp/mnt").string(), "-o",
                   "allow_other"};
    Process fuse(server, daemon);
    const Unmount fuseMount(product.path("tmp/mnt"));
    constexpr int kTries = 100;
    for (int i = 0; i < kTries && !mountedOn(product.path("tmp/mnt"), product.path("tmp")); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!mountedOn(product.path("tmp/mnt"), product.path("tmp"))) {
        fuse.kill();
        GTEST_SKIP() << "the FUSE file system could not be mounted here";
    }
    struct stat served;
    ASSERT_EQ(::lstat(product.path("tmp/mnt/link").c_str(), &served), 0);
    ASSERT_TRUE(S_ISLNK(served.st_mode) && served.st_uid == 0);

    expectBlocked(product, "{dir}/tmp/mnt/link/f\n" + kUntrusted, {"a.txt"});
    EXPECT_EQ(readFile(outside.path() / "secret/f"), "precious");
}

}  // namespace
}  // namespace uninstall::test
