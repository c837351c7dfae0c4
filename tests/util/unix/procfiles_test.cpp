// SPDX-License-Identifier: MIT
#include "util/unix/procfiles.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit.h"

namespace uninstall {
namespace {

// One entry per file, in the order mapped: consecutive mappings of a file
// are one, executable when any is; anonymous ones are left out; the name of
// a replaced file loses the kernel's suffix and keeps its blanks.
TEST(ProcFilesTest, MapsListEachFileOnce) {
    const std::string maps =
        "55d0-55d1 r--p 00000000 08:01 1234                       /usr/bin/prog\n"
        "55d1-55d2 r-xp 00001000 08:01 1234                       /usr/bin/prog\n"
        "7f00-7f01 rw-p 00000000 00:00 0 \n"
        "7f01-7f02 r--p 00000000 fd:1a 99                         /opt/odd name (deleted)\n"
        "7ffd-7ffe rw-p 00000000 00:00 0                          [stack]\n"
        "7f02-7f03 r-xp 00000000 08:01 1234                       /usr/bin/prog";
    std::vector<MappedFile> files = {MappedFile{}};
    parseMaps(maps, files);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].device, makedev(8, 1));
    EXPECT_EQ(files[0].inode, 1234u);
    EXPECT_EQ(files[0].name, "/usr/bin/prog");
    EXPECT_TRUE(files[0].executable);
    EXPECT_EQ(files[1].device, makedev(0xfd, 0x1a));
    EXPECT_EQ(files[1].name, "/opt/odd name");
    EXPECT_FALSE(files[1].executable);
    EXPECT_EQ(files[2].inode, 1234u);
    EXPECT_TRUE(files[2].executable);
    parseMaps("", files);
    EXPECT_TRUE(files.empty());
}

TEST(ProcFilesTest, NamesAndArguments) {
    for (const char* name : {"1", "4194304"}) {
        EXPECT_TRUE(isProcessEntry(name)) << name;
    }
    for (const char* name : {"", "self", "thread-self", "12a", "-1"}) {
        EXPECT_FALSE(isProcessEntry(name)) << name;
    }
    EXPECT_EQ(splitArguments(std::string_view("sh\0-c\0echo hi\0", 14)),
              (std::vector<std::string_view>{"sh", "-c", "echo hi"}));
    EXPECT_EQ(splitArguments(std::string_view("no-nul")),
              (std::vector<std::string_view>{"no-nul"}));
    EXPECT_TRUE(splitArguments("").empty());
    EXPECT_EQ(withoutDeletedSuffix("/a (deleted)"), "/a");
    EXPECT_EQ(withoutDeletedSuffix(" (deleted)"), " (deleted)");
    EXPECT_EQ(lastName("/usr/bin/python3"), "python3");
    EXPECT_EQ(lastName("python3"), "python3");
}

// A buffer kept from one file to the next holds each whole, however long.
TEST(ProcFilesTest, ReadsWholeFilesIntoOneBuffer) {
    test::TempDir dir;
    const std::string big(300000, 'x');
    test::writeFile(dir / "big", big);
    test::writeFile(dir / "small", "abc");
    std::string buffer;
    std::string_view text;
    ASSERT_TRUE(readWhole(AT_FDCWD, (dir / "big").c_str(), buffer, text));
    EXPECT_EQ(text, big);
    ASSERT_TRUE(readWhole(AT_FDCWD, (dir / "small").c_str(), buffer, text, true));
    EXPECT_EQ(text, "abc");
    EXPECT_FALSE(readWhole(AT_FDCWD, (dir / "missing").c_str(), buffer, text));
    ASSERT_EQ(::symlink("target text", (dir / "link").c_str()), 0);
    EXPECT_EQ(readLink(AT_FDCWD, (dir / "link").c_str()), "target text");
    EXPECT_EQ(readLink(AT_FDCWD, (dir / "small").c_str()), "");
}

}  // namespace
}  // namespace uninstall
