// SPDX-License-Identifier: MIT
#include "util/unix/atomicfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "toolkit.h"

namespace uninstall {
namespace {

using test::TempDir;

// What each caller words its own way comes back as an errno.
TEST(AtomicFileTest, FailuresComeBackAsErrno) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink((dir / "sub").c_str(), (dir / "link").c_str()), 0);
    const struct {
        std::string path;
        AtomicFile::Existing existing;
        int error;
    } cases[] = {
        {"", AtomicFile::Existing::Anything, EINVAL},
        {dir / "sub/", AtomicFile::Existing::Anything, EINVAL},
        {dir / "sub/..", AtomicFile::Existing::Anything, EINVAL},
        {dir / "missing/report", AtomicFile::Existing::Anything, ENOENT},
        {dir / "link", AtomicFile::Existing::RegularFileOnly, EEXIST},
        {dir / "sub", AtomicFile::Existing::RegularFileOnly, EEXIST},
        {dir / "fresh", AtomicFile::Existing::RegularFileOnly, 0},
    };
    for (const auto& c : cases) {
        AtomicFile file;
        EXPECT_EQ(file.create(c.path, 0644, c.existing), c.error) << c.path;
    }
    // Nothing was left behind by the attempts.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 2);
}

// A relative path is taken against the directory given, not the current
// one.
TEST(AtomicFileTest, RelativePathAgainstTheBaseDirectory) {
    TempDir dir;
    const UniqueFd base(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(base.valid());
    AtomicFile file;
    ASSERT_EQ(file.create("out.json", 0600, AtomicFile::Existing::Anything, base.get()), 0);
    const std::string temporary = dir / file.temporaryName();
    EXPECT_TRUE(test::pathExists(temporary));
    ASSERT_EQ(file.write("{}\n"), 0);
    ASSERT_EQ(file.commit(), 0);
    EXPECT_EQ(test::readFile(dir / "out.json"), "{}\n");
    EXPECT_FALSE(test::pathExists(temporary));
}

// A failed rename (a directory stands at the path) leaves no temporary
// file and the directory as it was.
TEST(AtomicFileTest, FailedCommitRemovesTheTemporaryFile) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "taken").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "taken/inside").c_str(), 0755), 0);
    AtomicFile file;
    ASSERT_EQ(file.create(dir / "taken", 0644), 0);
    const std::string temporary = dir / file.temporaryName();
    ASSERT_EQ(file.write("x"), 0);
    EXPECT_NE(file.commit(), 0);
    EXPECT_FALSE(test::pathExists(temporary));
    EXPECT_TRUE(test::pathExists(dir / "taken/inside"));
}

}  // namespace
}  // namespace uninstall
