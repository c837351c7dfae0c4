// SPDX-License-Identifier: MIT
#include "util/unix/mountinfo.h"

#include <gtest/gtest.h>

#include <string>

#include "toolkit.h"

namespace uninstall {
namespace {

// Walks mount table text through the helpers: it is split into lines, each line into
// blank-separated fields picked by index, and a path is unescaped only after that, because a
// decoded blank would split the field.
TEST(MountInfoTest, SplitsLinesAndFields) {
    const std::string table =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "36 22 0:31 / /mnt/with\\040blank rw - fuse.sshfs host: rw,user_id=1000\n"
        "37 22 0:32 / /short";
    const std::vector<std::string_view> lines = mountLines(table);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(mountField(lines[0], kMountIdField), "22");
    EXPECT_EQ(mountField(lines[0], kMountParentField), "1");
    EXPECT_EQ(mountField(lines[0], kMountDeviceField), "8:1");
    EXPECT_EQ(mountField(lines[0], kMountPointField), "/");
    EXPECT_EQ(unescapeMountPath(mountField(lines[1], kMountPointField)), "/mnt/with blank");
    EXPECT_EQ(mountField(lines[2], kMountPointField), "/short");
    // This line has five fields, 0 to 4, so index 5 lies past its end and yields an empty view.
    EXPECT_EQ(mountField(lines[2], 5), "");
    // Optional fields such as "shared:1" vary in number, so later fields are counted from the
    // separator: here 0 is the type, 1 "host:" and 2 the options.
    const std::string_view rest =
        lines[1].substr(lines[1].find(kMountOptionalEnd) + kMountOptionalEnd.size());
    EXPECT_EQ(mountField(rest, 0), "fuse.sshfs");
    EXPECT_EQ(mountField(rest, 2), "rw,user_id=1000");
    EXPECT_TRUE(mountLines("").empty());
}

TEST(MountInfoTest, UndoesOnlyOctalEscapes) {
    EXPECT_EQ(unescapeMountPath("/a\\011tab\\012lf\\134back"), "/a\ttab\nlf\\back");
    EXPECT_EQ(unescapeMountPath("/plain"), "/plain");
    EXPECT_EQ(unescapeMountPath("/not\\xyz"), "/not\\xyz");
    // An escape takes three octal digits; with two before the end, the text stays as it is.
    EXPECT_EQ(unescapeMountPath("/cut\\04"), "/cut\\04");
}

TEST(MountInfoTest, ReadsTheWholeTableOrNothing) {
    const std::optional<std::string> own = readMountInfo();
    ASSERT_TRUE(own.has_value());
    EXPECT_FALSE(mountLines(*own).empty());
    test::TempDir dir;
    EXPECT_FALSE(readMountInfo((dir / "missing").c_str()).has_value());
    test::writeFile(dir / "table", "1 0 8:1 / / rw - ext4 /dev/x rw\n");
    EXPECT_EQ(readMountInfo((dir / "table").c_str()), "1 0 8:1 / / rw - ext4 /dev/x rw\n");
}

}  // namespace
}  // namespace uninstall
