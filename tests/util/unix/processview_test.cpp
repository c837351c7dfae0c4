// SPDX-License-Identifier: MIT
#include "util/unix/processview.h"

#include <gtest/gtest.h>

#include <string>

#include "toolkit.h"

namespace uninstall {
namespace {

using test::TempDir;
using test::writeFile;

// Checks which paths a mount table lets a caller look up, with made-up mountinfo text standing in
// for the kernel's. The tests load a table, allow the mount that holds one path, then ask about
// others. Nothing is allowed at first, so the order of calls matters: mayLookUp answers from what
// earlier allowMountOf calls added to the same table.
MountTable tableOf(const TempDir& dir, const std::string& text) {
    writeFile(dir / "mountinfo", text);
    return MountTable::load(dir / "mountinfo");
}

TEST(MountTableTest, LookupsEnterOnlyTheMountsOfAllowedPaths) {
    const TempDir dir;
    MountTable mounts = tableOf(dir,
                                "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                "30 22 0:30 / /opt rw - ext4 /dev/sdb1 rw\n"
                                "36 30 0:31 / /opt/remote rw - fuse.sshfs host: rw,user_id=1000\n");
    EXPECT_FALSE(mounts.mayLookUp("/opt/prod/bin"));
    EXPECT_TRUE(mounts.allowMountOf("/opt/prod/bin/tool"));
    // This path lies on mount 30 like bin/tool, so the call adds nothing and returns false. False
    // does not mean refused, as the next line shows.
    EXPECT_FALSE(mounts.allowMountOf("/opt/prod/lib/x.so")) << "nothing new to allow";
    EXPECT_TRUE(mounts.mayLookUp("/opt/prod/lib"));
    EXPECT_TRUE(mounts.mayLookUp("/")) << "the way to an allowed mount is allowed";
    // Mount 36 is a child of 30. Allowing 30 reaches up to its parent 22, not down to mounts
    // placed below it.
    EXPECT_FALSE(mounts.mayLookUp("/opt/remote/x"));
}

TEST(MountTableTest, AChrootWhoseRootIsNoMountPointStillPlacesItsFiles) {
    // As the kernel lists mounts to a process chrooted into a plain
    // directory: only those inside the root, each with a parent left out.
    const TempDir dir;
    MountTable mounts = tableOf(dir,
                                "40 25 0:5 / /proc rw - proc proc rw\n"
                                "41 25 0:6 / /dev rw - devtmpfs udev rw\n"
                                "42 41 0:7 / /dev/pts rw - devpts devpts rw\n");
    EXPECT_TRUE(mounts.allowMountOf("/tmp/prod/bin/tool"));
    EXPECT_TRUE(mounts.mayLookUp("/tmp/prod"));
    EXPECT_TRUE(mounts.mayLookUp("/"));
    EXPECT_FALSE(mounts.mayLookUp("/proc/1/exe"));
    EXPECT_FALSE(mounts.mayLookUp("/dev/pts/0"));

    MountTable deeper = tableOf(dir,
                                "41 25 0:6 / /dev rw - devtmpfs udev rw\n"
                                "42 41 0:7 / /dev/pts rw - devpts devpts rw\n");
    // Mount 42 names 41 as its parent, and 41 names 25, which has no line. The allowance must
    // still climb past that gap to "/".
    EXPECT_TRUE(deeper.allowMountOf("/dev/pts/0"));
    EXPECT_TRUE(deeper.mayLookUp("/")) << "the root's file system is on the way to /dev";
    EXPECT_TRUE(deeper.mayLookUp("/dev/null"));
}

TEST(MountTableTest, AnUnreadableTableAllowsNothing) {
    const TempDir dir;
    MountTable mounts = MountTable::load(dir / "missing");
    EXPECT_FALSE(mounts.allowMountOf("/tmp/x"));
    EXPECT_FALSE(mounts.mayLookUp("/tmp"));
}

}  // namespace
}  // namespace uninstall
