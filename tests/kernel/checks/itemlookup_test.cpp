// SPDX-License-Identifier: MIT
#include "kernel/checks/itemlookup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "toolkit.h"

namespace uninstall {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::widen;
using test::writeFile;

// Only a regular file with an execute bit counts: the type field of a link
// or a socket shares bits with that of a regular file.
TEST(ItemLookupTest, ExecutableMeansARegularFileWithAnExecuteBit) {
    const struct {
        mode_t mode;
        bool executable;
    } cases[] = {
        {S_IFREG | 0755, true},   {S_IFREG | 0701, true},  {S_IFREG | 0010, true},
        {S_IFREG | 0644, false},  {S_IFDIR | 0755, false}, {S_IFLNK | 0777, false},
        {S_IFSOCK | 0777, false}, {S_IFBLK | 0755, false}, {S_IFIFO | 0755, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isExecutableFile(c.mode), c.executable) << std::oct << c.mode;
    }
}

TEST(ItemLookupTest, LooksUpEachEntryWithoutFollowingLinks) {
    TempDir dir;
    writeFile(dir / "file", "x");
    ASSERT_EQ(::symlink("file", (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (dir / "dangling").c_str()), 0);
    fs::create_directory(dir / "sub");
    const struct {
        std::string path;
        EntryType type;
    } cases[] = {
        {dir / "file", EntryType::Other},
        {dir / "link", EntryType::Link},
        {dir / "dangling", EntryType::Link},
        {dir / "sub", EntryType::Other},
        {dir / "missing", EntryType::Missing},
        {dir / "missing/x", EntryType::Missing},
        // Normalisation keeps one '/' of two: the path asks for a directory.
        {dir / "sub//", EntryType::NeedsFullTest},
    };
    ParentDirectory parent;
    for (const auto& c : cases) {
        struct statx info;
        EXPECT_EQ(lookUp(File(widen(c.path)), parent, info), c.type) << c.path;
    }
}

// An entry is located relative to its directory, held open from one entry
// to the next; where the directory cannot be opened, the full path stands,
// so the query fails or succeeds as it would have on it.
TEST(ItemLookupTest, LocatesEntriesInTheirDirectory) {
    TempDir dir;
    fs::create_directory(dir / "real");
    writeFile(dir / "real/a", "x");
    ASSERT_EQ(::symlink("real", (dir / "via").c_str()), 0);
    ParentDirectory parent;

    const std::string a = dir / "via/a";
    const ParentDirectory::Location found = parent.locate(a);
    ASSERT_NE(found.directory, AT_FDCWD);
    EXPECT_STREQ(found.name, "a");
    struct stat st;
    EXPECT_EQ(::fstatat(found.directory, found.name, &st, AT_SYMLINK_NOFOLLOW), 0);
    // The kernel's name of the directory: the link on the way resolved.
    EXPECT_EQ(parent.kernelPath(), fs::canonical(dir / "real").string());
    ASSERT_NE(parent.facts(), nullptr);
    EXPECT_TRUE(S_ISDIR(parent.facts()->status.stx_mode));
    EXPECT_FALSE(parent.facts()->readOnly);

    const std::string lost = dir / "missing/b";
    const ParentDirectory::Location fallback = parent.locate(lost);
    EXPECT_EQ(fallback.directory, AT_FDCWD);
    EXPECT_EQ(fallback.name, lost.c_str());
    EXPECT_EQ(parent.facts(), nullptr);
    EXPECT_EQ(parent.kernelPath(), "");
}

TEST(ItemLookupTest, ScriptsAreToldByTheirFirstTwoBytes) {
    TempDir dir;
    writeFile(dir / "script", "#!/bin/sh\n");
    writeFile(dir / "binary", "\177ELF");
    writeFile(dir / "short", "#");
    ASSERT_EQ(::symlink("script", (dir / "link").c_str()), 0);
    ParentDirectory parent;
    EXPECT_TRUE(isScript(parent.locate(dir / "script")));
    EXPECT_FALSE(isScript(parent.locate(dir / "binary")));
    EXPECT_FALSE(isScript(parent.locate(dir / "short")));
    EXPECT_FALSE(isScript(parent.locate(dir / "missing")));
    // The item is the link, never what it leads to.
    EXPECT_FALSE(isScript(parent.locate(dir / "link")));
}

}  // namespace
}  // namespace uninstall
