// SPDX-License-Identifier: MIT
#include "util/unix/ownership.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "toolkit.h"

namespace uninstall {
namespace {

class OwnershipTest : public ::testing::Test {
  protected:
    void SetUp() override {
        file = root + "/install.log";
        std::ofstream(file) << "log";
        chmod(file.c_str(), 0644);
    }
    // Under sticky /tmp, 0755: the ground the cases build on.
    test::TempDir temp{"ownership-test", test::TempDir::Shared};
    const std::string root = temp.path();
    std::string file;
};

TEST_F(OwnershipTest, OwnTreeUnderStickyTmpPasses) {
    // /tmp is writable by all but sticky; our own 0755 directory in it is safe.
    EXPECT_EQ(findForeignWritable(file, geteuid()), std::nullopt);
}

TEST_F(OwnershipTest, WritableByOthersIsFound) {
    struct {
        std::string path;
        mode_t mode;
    } cases[] = {
        {file, 0666},  // the file itself
        {file, 0664},  // group-writable
        {root, 0777},  // its directory, not sticky
    };
    for (const auto& c : cases) {
        ASSERT_EQ(chmod(c.path.c_str(), c.mode), 0);
        EXPECT_EQ(findForeignWritable(file, geteuid()), c.path) << c.path << " " << c.mode;
        chmod(c.path.c_str(), c.path == file ? 0644 : 0755);
    }
}

// Others cannot rename or remove what is ours in a sticky directory, so a
// directory there is ours; but anyone may add a name to it (moving in a file
// of root's from elsewhere), so a file there may be theirs.
TEST_F(OwnershipTest, StickyDirectoryHoldsOnlyDirectoriesOfOurs) {
    ASSERT_EQ(chmod(root.c_str(), 01777), 0);
    EXPECT_EQ(findForeignWritable(file, geteuid()), root);
    const std::string inside = root + "/inside";
    ASSERT_EQ(mkdir(inside.c_str(), 0755), 0);
    EXPECT_EQ(findForeignWritable(inside, geteuid()), std::nullopt);
    const std::string below = inside + "/install.log";
    std::ofstream(below) << "log";
    chmod(below.c_str(), 0644);
    EXPECT_EQ(findForeignWritable(below, geteuid()), std::nullopt);
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(findForeignWritable(fd, file, geteuid()), root);
    close(fd);
}

TEST(GroundTest, JudgesOwnerAndWriteBits) {
    constexpr uid_t kOther = 65534;
    const struct {
        uid_t owner;
        mode_t mode;
        Ground ground;
    } cases[] = {
        {0, S_IFDIR | 0755, Ground::Trusted},
        {1000, S_IFDIR | 0755, Ground::Trusted},
        {kOther, S_IFDIR | 0755, Ground::OthersChange},
        {0, S_IFDIR | 0775, Ground::OthersChange},
        {0, S_IFDIR | 0757, Ground::OthersChange},
        {0, S_IFDIR | 0777, Ground::OthersChange},
        {0, S_IFDIR | 01777, Ground::OthersAdd},
        {0, S_IFDIR | 01775, Ground::OthersAdd},
        {0, S_IFREG | 01777, Ground::OthersChange},
        {kOther, S_IFDIR | 01777, Ground::OthersChange},
        // A link's mode is always 0777 and means nothing.
        {0, S_IFLNK | 0777, Ground::Trusted},
        {kOther, S_IFLNK | 0777, Ground::OthersChange},
    };
    for (const auto& c : cases) {
        struct stat st {};
        st.st_uid = c.owner;
        st.st_mode = c.mode;
        EXPECT_EQ(groundOf(st, 1000), c.ground) << c.owner << " " << std::oct << c.mode;
    }
}

TEST(GroundTest, OnlyDirectoriesAreOursWhereOthersAddNames) {
    struct stat directory {};
    directory.st_mode = S_IFDIR | 0755;
    struct stat link {};
    link.st_mode = S_IFLNK | 0777;
    EXPECT_TRUE(placedByTrusted(Ground::Trusted, link));
    EXPECT_TRUE(placedByTrusted(Ground::OthersAdd, directory));
    EXPECT_FALSE(placedByTrusted(Ground::OthersAdd, link));
    EXPECT_FALSE(placedByTrusted(Ground::OthersChange, directory));
}

TEST_F(OwnershipTest, ForeignOwnerIsFound) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the file away";
    }
    ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    EXPECT_EQ(findForeignWritable(file, 0), file);
}

TEST_F(OwnershipTest, SymbolicLinksAreResolvedFirst) {
    const std::string link = root + "/link.log";
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    EXPECT_EQ(findForeignWritable(link, geteuid()), std::nullopt);
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    EXPECT_EQ(findForeignWritable(link, geteuid()), file);
}

TEST_F(OwnershipTest, MissingPathIsReported) {
    EXPECT_EQ(findForeignWritable(root + "/missing", geteuid()), root + "/missing");
}

// Judged through an open descriptor: the file held, wherever its name leads
// now.
TEST_F(OwnershipTest, DescriptorIsJudgedWhereItLies) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(findForeignWritable(fd, "shown", geteuid()), std::nullopt);
    ASSERT_EQ(chmod(root.c_str(), 0777), 0);
    EXPECT_EQ(findForeignWritable(fd, "shown", geteuid()), root);
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(fchmod(fd, 0666), 0);
    EXPECT_EQ(findForeignWritable(fd, "shown", geteuid()), file);
    ASSERT_EQ(fchmod(fd, 0644), 0);

    // Another file put in its place: the name no longer leads to what is
    // held, and that is refused.
    const std::string moved = root + "/moved.log";
    ASSERT_EQ(rename(file.c_str(), moved.c_str()), 0);
    std::ofstream(file) << "other";
    EXPECT_EQ(findForeignWritable(fd, "shown", geteuid()), std::nullopt)
        << "the kernel follows the move";
    const std::string sub = root + "/sub";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    const std::string deeper = sub + "/moved.log";
    ASSERT_EQ(rename(moved.c_str(), deeper.c_str()), 0);
    EXPECT_EQ(findForeignWritable(fd, "shown", geteuid()), std::nullopt);
    close(fd);
}

// A descriptor whose file has no name any more, or never had one, is
// refused.
TEST_F(OwnershipTest, DescriptorWithoutAPathIsRefused) {
    const std::string sub = root + "/sub";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    const std::string inner = sub + "/install.log";
    std::ofstream(inner) << "log";
    const int fd = open(inner.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(unlink(inner.c_str()), 0);
    EXPECT_NE(findForeignWritable(fd, "shown", geteuid()), std::nullopt);
    close(fd);

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    EXPECT_EQ(findForeignWritable(pipeFds[0], "shown", geteuid()), "shown");
    close(pipeFds[0]);
    close(pipeFds[1]);
}

}  // namespace
}  // namespace uninstall
