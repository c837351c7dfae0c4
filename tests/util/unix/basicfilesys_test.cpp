// SPDX-License-Identifier: MIT
#include "util/unix/basicfilesys.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>

#include "toolkit.h"
#include "util/file.h"

namespace uninstall {
namespace {

using test::makeDirectory;
using test::makeLink;
using test::pathExists;
using test::readFile;
using test::runInChild;
using test::TempDir;
using test::writeFile;

// Content outside every tree a test removes; it must come through intact.
// Many entries, so that a walk led inside by mistake would find one to
// remove however briefly it stays.
class Outside {
  public:
    static constexpr int kFiles = 64;

    explicit Outside(const std::string& root) : dir(root) {
        makeDirectory(dir);
        makeDirectory(dir + "/keep");
        writeFile(dir + "/precious", "precious");
        writeFile(dir + "/keep/deep", "deep");
        for (int i = 0; i < kFiles; ++i) {
            writeFile(dir + "/keep/" + std::to_string(i), "");
            writeFile(dir + "/" + std::to_string(i), "");
        }
    }
    bool intact() const {
        for (int i = 0; i < kFiles; ++i) {
            if (!pathExists(dir + "/keep/" + std::to_string(i)) ||
                !pathExists(dir + "/" + std::to_string(i))) {
                return false;
            }
        }
        return readFile(dir + "/precious") == "precious" && readFile(dir + "/keep/deep") == "deep";
    }
    const std::string& path() const { return dir; }

  private:
    std::string dir;
};

class RemoveTreeTest : public ::testing::Test {
  protected:
    // tree/ with files, nested directories and an empty directory.
    std::string makeTree() {
        const std::string tree = temp / "tree";
        makeDirectory(tree);
        makeDirectory(tree + "/a");
        makeDirectory(tree + "/a/b");
        makeDirectory(tree + "/a/b/c");
        makeDirectory(tree + "/empty");
        writeFile(tree + "/top", "1");
        writeFile(tree + "/a/mid", "2");
        writeFile(tree + "/a/b/c/leaf", "3");
        writeFile(tree + "/.hidden", "4");
        return tree;
    }

    TempDir temp;
};

TEST_F(RemoveTreeTest, RemovesANestedTree) {
    for (const char* suffix : {"", "/", "//"}) {
        const std::string tree = makeTree();
        EXPECT_EQ(removeDirectoryTree(tree + suffix, 1), 0) << "suffix [" << suffix << "]";
        EXPECT_FALSE(pathExists(tree)) << "suffix [" << suffix << "]";
    }
}

TEST_F(RemoveTreeTest, WithoutTheFlagOnlyAnEmptyDirectoryGoes) {
    const std::string tree = makeTree();
    EXPECT_EQ(removeDirectoryTree(tree, 0), 1);
    EXPECT_EQ(readFile(tree + "/a/b/c/leaf"), "3");
    EXPECT_EQ(removeDirectoryTree(tree + "/empty", 0), 0);
    EXPECT_FALSE(pathExists(tree + "/empty"));
    EXPECT_EQ(removeDirectoryTree(temp / "missing", 0), 1);
    EXPECT_EQ(removeDirectoryTree(temp / "missing", 1), 1);
    EXPECT_EQ(removeDirectoryTree("", 1), 1);
}

TEST_F(RemoveTreeTest, APlainFileStays) {
    const std::string file = temp / "plain";
    writeFile(file, "data");
    EXPECT_EQ(removeDirectoryTree(file, 1), 1);
    EXPECT_EQ(removeDirectoryTree(file, 0), 1);
    EXPECT_EQ(readFile(file), "data");
}

TEST_F(RemoveTreeTest, LinksInsideAreRemovedNotFollowed) {
    const Outside outside(temp / "outside");
    const std::string tree = makeTree();
    makeLink(outside.path(), tree + "/to-dir");
    makeLink(outside.path() + "/precious", tree + "/a/to-file");
    makeLink(outside.path() + "/keep", tree + "/a/b/to-keep");
    makeLink(temp / "nowhere", tree + "/dangling");
    EXPECT_EQ(removeDirectoryTree(tree, 1), 0);
    EXPECT_FALSE(pathExists(tree));
    EXPECT_TRUE(outside.intact());
}

TEST_F(RemoveTreeTest, ALinkAtTheTopIsNeitherFollowedNorRemoved) {
    const Outside outside(temp / "outside");
    const std::string link = temp / "link";
    makeLink(outside.path(), link);
    for (const std::string& path : {link, link + "/", link + "//"}) {
        EXPECT_EQ(removeDirectoryTree(path, 1), 1) << path;
        EXPECT_EQ(removeDirectoryTree(path, 0), 1) << path;
    }
    EXPECT_TRUE(pathExists(link));
    EXPECT_TRUE(outside.intact());
}

TEST_F(RemoveTreeTest, InnerFailuresShowAsTheFailureOfTheTop) {
    // As an ordinary user, a directory without permissions cannot be listed
    // or emptied; everything else goes, the top stays.
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    const std::string tree = makeTree();
    makeDirectory(tree + "/locked");
    writeFile(tree + "/locked/inside", "");
    for (const char* path : {"", "/a", "/a/b", "/a/b/c", "/empty", "/locked"}) {
        ASSERT_EQ(::chown((tree + path).c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod((tree + "/locked").c_str(), 0), 0);
    const int result = runInChild([&] {
        if (!test::becomeNobody()) {
            return 100;
        }
        return removeDirectoryTree(tree, 1);
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(pathExists(tree + "/locked/inside"));
    EXPECT_FALSE(pathExists(tree + "/a"));
    EXPECT_FALSE(pathExists(tree + "/top"));
    EXPECT_FALSE(pathExists(tree + "/empty"));
}

TEST_F(RemoveTreeTest, RefusesTheRoot) {
    // The refusal must come from the identity of "/", before anything is
    // listed. Even so the calls run as an unprivileged user, who could not
    // remove anything that matters if the check were missing; the canary
    // belongs to that user and would be removable.
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    const std::string canaryDir = temp / "canary";
    makeDirectory(canaryDir);
    writeFile(canaryDir + "/canary", "alive");
    ASSERT_EQ(::chown(canaryDir.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown((canaryDir + "/canary").c_str(), 65534, 65534), 0);

    const int result = runInChild([&] {
        if (!test::becomeNobody()) {
            return 100;
        }
        int failures = 0;
        for (const char* root : {"/", "//", "/.", "//.", "/..", "/./", "/../."}) {
            failures += removeDirectoryTree(root, 1);
        }
        return failures;
    });
    EXPECT_EQ(result, 7);
    EXPECT_EQ(readFile(canaryDir + "/canary"), "alive");
}

// Builds `depth` nested directories "d" below `top` without ever holding more
// than two descriptors or using a long path.
void makeDeepTree(const std::string& top, int depth) {
    makeDirectory(top);
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        const int file = ::openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        ::close(file);
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    ::close(fd);
}

TEST_F(RemoveTreeTest, RemovesATreeDeeperThanTheDescriptorLimit) {
    const std::string tree = temp / "deep";
    makeDeepTree(tree, 600);
    const int result = runInChild([&] {
        const struct rlimit limit = {64, 64};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            return 100;
        }
        return removeDirectoryTree(tree, 1);
    });
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(pathExists(tree));
}

// Unmounts on the way out, whatever the test did.
class MountGuard {
  public:
    MountGuard(const std::string& source, const std::string& target, const char* type,
               unsigned long flags)
        : target(target) {
        mounted = ::mount(source.c_str(), target.c_str(), type, flags, nullptr) == 0;
    }
    ~MountGuard() {
        if (mounted) {
            ::umount2(target.c_str(), MNT_DETACH);
        }
    }
    bool mounted = false;

  private:
    std::string target;
};

TEST_F(RemoveTreeTest, StaysOnItsOwnFileSystem) {
    const Outside outside(temp / "outside");
    const std::string tree = makeTree();
    makeDirectory(tree + "/a/bound");
    makeDirectory(tree + "/a/scratch");
    // A bind mount of the same file system keeps the device number.
    MountGuard bind(outside.path(), tree + "/a/bound", nullptr, MS_BIND);
    if (!bind.mounted) {
        GTEST_SKIP() << "mount --bind is not permitted here (errno " << errno << ")";
    }
    MountGuard scratch("none", tree + "/a/scratch", "tmpfs", 0);
    if (scratch.mounted) {
        writeFile(tree + "/a/scratch/other", "other");
    }
    EXPECT_EQ(removeDirectoryTree(tree, 1), 1);
    EXPECT_TRUE(outside.intact());
    EXPECT_TRUE(pathExists(tree + "/a/bound/precious"));
    if (scratch.mounted) {
        EXPECT_EQ(readFile(tree + "/a/scratch/other"), "other");
    }
    EXPECT_FALSE(pathExists(tree + "/top"));
    EXPECT_FALSE(pathExists(tree + "/a/b"));
}

// While the tree is being removed, another thread keeps moving a directory
// of the tree out of it and putting a symbolic link to the outside content
// in its place, then moving it back, at two depths. Whatever the removal
// meets, it must never reach the outside.
TEST_F(RemoveTreeTest, DirectoriesSwappedForLinksDuringTheWalkAreNeverFollowed) {
    const Outside outside(temp / "outside");
    const std::string tree = temp / "race";
    const std::string inner = tree + "/a/d", innerHold = temp / "inner-hold";
    const std::string outer = tree + "/a", outerHold = temp / "outer-hold";
    constexpr int kRounds = 250;
    for (int round = 0; round < kRounds; ++round) {
        makeDirectory(tree);
        makeDirectory(outer);
        makeDirectory(inner);
        makeDirectory(inner + "/e");
        for (int i = 0; i < 8; ++i) {
            writeFile(outer + "/" + std::to_string(i), "");
            writeFile(inner + "/" + std::to_string(i), "");
            writeFile(inner + "/e/" + std::to_string(i), "");
        }

        // Moves `dir` out, puts a link in its place, and moves it back.
        const auto dance = [&](const std::string& dir, const std::string& hold) {
            if (::rename(dir.c_str(), hold.c_str()) != 0) {
                return;
            }
            ::symlink(outside.path().c_str(), dir.c_str());
            ::unlink(dir.c_str());
            ::rename(hold.c_str(), dir.c_str());
        };
        std::atomic<bool> stop{false};
        std::atomic<bool> running{false};
        std::thread swapper([&] {
            while (!stop.load()) {
                dance(inner, innerHold);
                running = true;
                dance(outer, outerHold);
            }
        });
        while (!running.load()) {
            std::this_thread::yield();
        }
        removeDirectoryTree(tree, 1);
        stop = true;
        swapper.join();

        ASSERT_TRUE(outside.intact()) << "round " << round;
        std::error_code ignored;
        for (const std::string& path : {tree, innerHold, outerHold}) {
            std::filesystem::remove_all(path, ignored);  // never follows links
        }
        ASSERT_FALSE(pathExists(tree));
    }
}

// The moment the walk climbs back from a directory it has emptied, that
// directory is moved out of the tree into the outside. Climbing through ".."
// now leads outside; the walk must see that the parent is not the one it
// left and stop, every time.
std::string climbFrom;
std::string climbTo;

void moveAwayBeforeClimbing(const char* name) {
    if (std::string(name) == "d" && !climbFrom.empty()) {
        ::rename(climbFrom.c_str(), climbTo.c_str());
        climbFrom.clear();
    }
}

TEST_F(RemoveTreeTest, ClimbingBackChecksItReachesTheDirectoryItLeft) {
    const Outside outside(temp / "outside");
    const std::string tree = temp / "tree";
    makeDirectory(tree);
    makeDirectory(tree + "/a");
    makeDirectory(tree + "/a/d");
    writeFile(tree + "/a/d/inner", "");
    // Names the outside holds too: a walk that went on there would remove
    // them.
    for (int i = 0; i < Outside::kFiles; ++i) {
        writeFile(tree + "/a/" + std::to_string(i), "");
    }
    climbFrom = tree + "/a/d";
    climbTo = outside.path() + "/d";
    seams::beforeClimbing = moveAwayBeforeClimbing;
    const int result = removeDirectoryTree(tree, 1);
    seams::beforeClimbing = nullptr;
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(pathExists(outside.path() + "/d")) << "the moved directory was removed";
    EXPECT_TRUE(outside.intact());
}

// Between the listing and the open, the directory "d" becomes a link to the
// outside. The walk must see the link it has become and unlink it, every
// time; opened through the link, it would empty the outside.
std::string swapDirectory;
std::string swapTarget;

void swapForLinkBeforeEntering(const char* name) {
    if (std::string(name) == "d" && !swapDirectory.empty()) {
        std::filesystem::remove_all(swapDirectory);
        ::symlink(swapTarget.c_str(), swapDirectory.c_str());
        swapDirectory.clear();
    }
}

TEST_F(RemoveTreeTest, DirectorySwappedForALinkBeforeItIsEnteredIsUnlinked) {
    const Outside outside(temp / "outside");
    const std::string tree = temp / "tree";
    makeDirectory(tree);
    makeDirectory(tree + "/d");
    writeFile(tree + "/d/inner", "");
    swapDirectory = tree + "/d";
    swapTarget = outside.path();
    seams::beforeEntering = swapForLinkBeforeEntering;
    const int result = removeDirectoryTree(tree, 1);
    seams::beforeEntering = nullptr;
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(outside.intact());
    EXPECT_FALSE(pathExists(tree));
}

// A recursive item that is itself a mount point is not emptied. (Kernels
// without mount ids are played in the end-to-end tests with a preloaded
// shim.)
TEST_F(RemoveTreeTest, RecursiveItemThatIsAMountPointKeepsItsContent) {
    const Outside outside(temp / "outside");
    makeDirectory(temp / "tree");
    MountGuard bind(outside.path(), temp / "tree", nullptr, MS_BIND);
    if (!bind.mounted) {
        GTEST_SKIP() << "mount --bind is not permitted here (errno " << errno << ")";
    }
    UniqueFd parent(::open(temp.path().c_str(), O_PATH | O_DIRECTORY));
    const Outcome outcome = removeDirectoryAt(parent.get(), "tree", true);
    EXPECT_EQ(outcome.kept, Kept::MountPoint);
    EXPECT_TRUE(outside.intact());
}

// Why a directory stays: its first remaining entry, or the system's error.
TEST_F(RemoveTreeTest, OutcomesSayWhyAnEntryStayed) {
    makeDirectory(temp / "full");
    writeFile(temp / "full/only", "");
    writeFile(temp / "file", "");
    UniqueFd dir(::open(temp.path().c_str(), O_PATH | O_DIRECTORY));
    Outcome outcome = removeDirectoryAt(dir.get(), "full", false);
    EXPECT_EQ(outcome.kept, Kept::NotEmpty);
    EXPECT_EQ(outcome.firstEntry, "only");
    outcome = removeFileAt(dir.get(), "full");
    EXPECT_EQ(outcome.kept, Kept::NotEmpty);
    EXPECT_EQ(outcome.firstEntry, "only");
    outcome = removeDirectoryAt(dir.get(), "file", true);
    EXPECT_EQ(outcome.kept, Kept::System);
    EXPECT_EQ(outcome.error, ENOTDIR);
    EXPECT_TRUE(removeDirectoryAt(dir.get(), "missing", true).removed());
    EXPECT_TRUE(removeFileAt(dir.get(), "missing").removed());
}

}  // namespace
}  // namespace uninstall
