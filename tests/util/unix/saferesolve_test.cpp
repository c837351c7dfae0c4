// SPDX-License-Identifier: MIT
#include "util/unix/saferesolve.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "toolkit.h"

namespace uninstall {
namespace {

using test::makeDirectory;
using test::makeLink;
using test::TempDir;
using test::writeFile;

constexpr uid_t kOther = 65534;

// Whether `place` names the entry `name` of the directory at `expected`.
bool placedIn(const Place& place, const std::string& expected, const std::string& name) {
    struct stat got;
    struct stat want;
    return place.reach == Reach::Found && ::fstat(place.directory, &got) == 0 &&
           ::stat(expected.c_str(), &want) == 0 && got.st_dev == want.st_dev &&
           got.st_ino == want.st_ino && name == place.name;
}

int openDescriptors() {
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    while (dir != nullptr && ::readdir(dir) != nullptr) {
        ++count;
    }
    if (dir != nullptr) {
        ::closedir(dir);
    }
    return count;
}

class ResolverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root to give entries to another user";
        }
        ASSERT_EQ(::chmod(t.path().c_str(), 0755), 0);
    }
    TempDir t;
};

// Which links are followed and which ways are refused, judged as root.
TEST_F(ResolverTest, FollowsOnlyLinksOnTrustedGround) {
    makeDirectory(t / "a");
    makeDirectory(t / "a/b");
    writeFile(t / "file", "f");
    makeLink("a", t / "rel");
    makeLink(t / "a/b", t / "abs");
    makeLink("../a/b/../b", t / "a/updown");
    makeLink("a", t / "foreign", kOther);
    makeDirectory(t / "svc");
    ASSERT_EQ(::chown((t / "svc").c_str(), kOther, kOther), 0);
    makeDirectory(t / "svc/data");
    makeLink(t / "a", t / "svc/root-link");
    makeLink(t / "a", t / "svc/data/deeper-link");
    makeDirectory(t / "open", 0777);
    makeLink(t / "a", t / "open/link");
    makeDirectory(t / "sticky", 01777);
    makeLink(t / "a", t / "sticky/link");
    makeLink("loop", t / "loop");
    makeLink("nowhere", t / "dangling");

    const struct {
        std::string path;
        Reach reach;
        std::string directory;  // with Found
        int error;              // with Failed
    } cases[] = {
        {t / "a/b/f", Reach::Found, t / "a/b", 0},
        {t / "a/b", Reach::Found, t / "a", 0},
        {t / "missing/f", Reach::Gone, "", 0},
        {t / "file/f", Reach::Gone, "", 0},
        {t / "dangling/f", Reach::Gone, "", 0},
        {t / "rel/b/f", Reach::Found, t / "a/b", 0},
        {t / "abs/f", Reach::Found, t / "a/b", 0},
        {t / "a/updown/f", Reach::Found, t / "a/b", 0},
        // The last component is never followed.
        {t / "foreign", Reach::Found, t.path(), 0},
        {t / "foreign/b/f", Reach::Untrusted, "", 0},
        {t / "svc/root-link/f", Reach::Untrusted, "", 0},
        {t / "svc/data/deeper-link/f", Reach::Untrusted, "", 0},
        // A service account's data directory is passed when no link is met.
        {t / "svc/data/f", Reach::Found, t / "svc/data", 0},
        {t / "open/link/f", Reach::Untrusted, "", 0},
        // Anyone may add a name to a sticky directory, a link of root's
        // moved in from elsewhere too: no link there is followed.
        {t / "sticky/link/b/f", Reach::Untrusted, "", 0},
        {t / "loop/f", Reach::Failed, "", ELOOP},
        {t / std::string(300, 'n') + "/f", Reach::Failed, "", ENAMETOOLONG},
        {"/", Reach::Failed, "", EBUSY},
    };
    for (const bool cached : {false, true}) {
        TrustedResolver resolver(0);
        for (const auto& c : cases) {
            if (!cached) {
                resolver.forget();
            }
            const Place place = resolver.locate(c.path);
            EXPECT_EQ(place.reach, c.reach) << c.path << (cached ? " (cached)" : "");
            if (c.reach == Reach::Found) {
                const std::string name = c.path.substr(c.path.rfind('/') + 1);
                EXPECT_TRUE(placedIn(place, c.directory, name)) << c.path;
            }
            if (c.reach == Reach::Failed) {
                EXPECT_EQ(place.error, c.error) << c.path;
            }
        }
    }
}

// The running user counts as much as root: its links in its own
// directories are followed, another user's are not.
TEST_F(ResolverTest, TheRunningUserIsTrustedToo) {
    makeDirectory(t / "home");
    ASSERT_EQ(::chown((t / "home").c_str(), kOther, kOther), 0);
    makeDirectory(t / "home/real");
    ASSERT_EQ(::chown((t / "home/real").c_str(), kOther, kOther), 0);
    makeLink("real", t / "home/link", kOther);
    EXPECT_TRUE(placedIn(TrustedResolver(kOther).locate(t / "home/link/f"), t / "home/real", "f"));
    EXPECT_EQ(TrustedResolver(0).locate(t / "home/link/f").reach, Reach::Untrusted);
}

// Paths below the start directory are walked from the descriptor taken at
// the start, wherever that directory has gone since.
TEST_F(ResolverTest, StartDirectoryIsTheOneOpenedAtTheStart) {
    makeDirectory(t / "product");
    makeDirectory(t / "product/sub");
    const StartDirectory start = StartDirectory::open(t / "product", 0);
    ASSERT_TRUE(start.descriptor.valid());
    EXPECT_FALSE(start.untrusted);
    ASSERT_EQ(::rename((t / "product").c_str(), (t / "moved").c_str()), 0);
    makeDirectory(t / "product");
    makeDirectory(t / "product/sub");
    TrustedResolver resolver(0, &start);
    EXPECT_TRUE(placedIn(resolver.locate(t / "product/sub/f"), t / "moved/sub", "f"));
    EXPECT_TRUE(placedIn(resolver.locate(t / "product/f"), t / "moved", "f"));
    // Other paths still start at the root.
    EXPECT_TRUE(placedIn(resolver.locate(t / "moved/sub/f"), t / "moved/sub", "f"));
}

// A deep path holds a bounded number of descriptors, and a level dropped on
// the way down is found again by name.
TEST_F(ResolverTest, DeepPathsHoldFewDescriptors) {
    std::string deep = t.path();
    std::string middle;
    constexpr int kDepth = 3 * static_cast<int>(TrustedResolver::kHeldDirectories);
    for (int level = 0; level < kDepth; ++level) {
        deep += "/d";
        makeDirectory(deep);
        if (level == 2) {
            middle = deep;
        }
    }
    const int before = openDescriptors();
    TrustedResolver resolver(0);
    EXPECT_TRUE(placedIn(resolver.locate(deep + "/f"), deep, "f"));
    EXPECT_LE(openDescriptors() - before, static_cast<int>(TrustedResolver::kHeldDirectories) + 2);
    EXPECT_TRUE(placedIn(resolver.locate(middle + "/f"), middle, "f"));
    EXPECT_TRUE(placedIn(resolver.locate(deep + "/g"), deep, "g"));
    resolver.forget();
    EXPECT_LE(openDescriptors() - before, 2);
}

// A level dropped on the way down and opened again by name is judged
// again: the name may lead to another directory now, on other ground.
TEST_F(ResolverTest, ReopenedLevelIsJudgedAgain) {
    makeDirectory(t / "a");
    std::string deep = t / "d";
    makeDirectory(deep);
    const std::string middle = deep + "/m";
    for (std::size_t level = 0; level < TrustedResolver::kHeldDirectories + 4; ++level) {
        deep += level == 0 ? "/m" : "/d";
        makeDirectory(deep);
    }
    TrustedResolver resolver(0);
    ASSERT_TRUE(placedIn(resolver.locate(deep + "/f"), deep, "f"));
    // Another user's directory now stands where the first walk passed
    // root's; below it, a link of root's.
    ASSERT_EQ(::rename((t / "d").c_str(), (t / "old").c_str()), 0);
    makeDirectory(t / "d");
    ASSERT_EQ(::chown((t / "d").c_str(), kOther, kOther), 0);
    makeDirectory(middle);
    makeLink(t / "a", middle + "/link");
    EXPECT_EQ(resolver.locate(middle + "/link/f").reach, Reach::Untrusted);
}

// Entries of one directory cost no walk between them: the directory found
// for the first is the one handed out for the next.
TEST_F(ResolverTest, ConsecutiveEntriesShareTheirDirectory) {
    makeDirectory(t / "a");
    TrustedResolver resolver(0);
    const int first = resolver.locate(t / "a/x").directory;
    EXPECT_EQ(resolver.locate(t / "a/y").directory, first);
    ASSERT_EQ(::rename((t / "a").c_str(), (t / "b").c_str()), 0);
    EXPECT_EQ(resolver.locate(t / "a/z").directory, first);
    resolver.forget();
    EXPECT_EQ(resolver.locate(t / "a/z").reach, Reach::Gone);
}

}  // namespace
}  // namespace uninstall
