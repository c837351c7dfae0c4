// SPDX-License-Identifier: MIT
#include "mkinstalllog/outputfile.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mkinstalllog/logwriter.h"
#include "toolkit.h"

namespace uninstall {
namespace {

using test::TempDir;

// Exercises ReplacingFile and installProgram on real files, each test in a temporary directory of
// its own. The tests write through the descriptor, then either commit or let the object go out of
// scope, and compare the content at the path with what it held before. They also compare the
// directory listing, because a leftover temporary file shows up only there. For that the listing
// is sorted and drops "." and ".."; a directory that cannot be opened gives an empty list.
std::vector<std::string> namesIn(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    while (const dirent* entry = dir ? ::readdir(dir) : nullptr) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    if (dir) {
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// ASSERT_EQ returns from this helper only, so a short write marks the test as failed but the
// caller runs on.
void writeAll(int fd, const std::string& text) {
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

TEST(ReplacingFileTest, ReplacesOnlyOnCommit) {
    TempDir dir;
    const std::string path = dir / "install.log";
    test::writeFile(path, "old");
    {
        ReplacingFile file(path, 0644);
        writeAll(file.fd(), "new");
        // While the file is open there are two names: install.log with the old content, and the
        // new content beside it.
        EXPECT_EQ(namesIn(dir.path()).size(), 2u);
        EXPECT_EQ(test::readFile(path), "old");
        file.commit();
    }
    // Checked after the scope has closed, so the destructor has run as well and must not undo the
    // commit.
    EXPECT_EQ(test::readFile(path), "new");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"install.log"});
}

TEST(ReplacingFileTest, AbandonedFileLeavesThePathAsItWas) {
    TempDir dir;
    const std::string path = dir / "install.log";
    test::writeFile(path, "old");
    {
        ReplacingFile file(path, 0644);
        writeAll(file.fd(), "half");
    }
    EXPECT_EQ(test::readFile(path), "old");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"install.log"});
    { ReplacingFile file(dir / "fresh.log", 0644); }
    // With no earlier file at the path, abandoning must leave neither fresh.log nor a temporary
    // name.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"install.log"});
}

TEST(ReplacingFileTest, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    test::writeFile(dir / "target", "canary");
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "absent").c_str(), (dir / "dangling").c_str()), 0);
    ASSERT_EQ(::mkdir((dir / "directory").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    // The dangling link is the subtle case: a check that follows links finds nothing there and
    // would take the path for a free one.
    for (const char* name : {"link", "dangling", "directory", "fifo"}) {
        EXPECT_THROW(ReplacingFile(dir / name, 0644), LogWriteError) << name;
    }
    EXPECT_EQ(test::readFile(dir / "target"), "canary");
    EXPECT_FALSE(test::pathExists(dir / "absent"));
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{"dangling", "directory", "fifo", "link", "target"}));
    EXPECT_THROW(ReplacingFile(dir / "missing/x.log", 0644), LogWriteError);
}

// A link put at the path after the check is replaced, never written through.
TEST(ReplacingFileTest, LinkAppearingBeforeCommitIsReplacedNotFollowed) {
    TempDir dir;
    test::writeFile(dir / "target", "canary");
    const std::string path = dir / "install.log";
    ReplacingFile file(path, 0644);
    writeAll(file.fd(), "log");
    ASSERT_EQ(::symlink((dir / "target").c_str(), path.c_str()), 0);
    file.commit();
    struct stat status;
    // lstat looks at the name itself; stat would follow a surviving link and report its regular
    // target.
    ASSERT_EQ(::lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(test::readFile(path), "log");
    EXPECT_EQ(test::readFile(dir / "target"), "canary");
}

TEST(ReplacingFileTest, InstallsAProgramExecutable) {
    TempDir dir;
    test::writeFile(dir / "template", "#!/bin/sh\n");
    // The template's mode differs from 0755, so the mode checked below cannot have been copied
    // from it.
    ASSERT_EQ(::chmod((dir / "template").c_str(), 0600), 0);
    installProgram(dir / "template", dir / "uninstall");
    struct stat status;
    ASSERT_EQ(::stat((dir / "uninstall").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0755u);
    EXPECT_EQ(test::readFile(dir / "uninstall"), "#!/bin/sh\n");
    EXPECT_THROW(installProgram(dir / "absent", dir / "other"), LogWriteError);
    // A directory can be opened for reading and fails only when read, so this reaches a later
    // error than the absent template does.
    EXPECT_THROW(installProgram(dir.path(), dir / "other"), LogWriteError);
    EXPECT_FALSE(test::pathExists(dir / "other"));
}

}  // namespace
}  // namespace uninstall
