// SPDX-License-Identifier: MIT
#include "util/unix/exec.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"
#include "util/exception.h"
#include "util/language.h"
#include "util/unix/running_process.h"

namespace uninstall {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Checks that running processes are matched to executables by the file a name leads to, not by the
// text of the name. The fixture makes a private copy of sleep with a hard link and a symbolic
// link, and the tests start processes through these names. They then compare the direct functions
// with a ProcessTable, which is taken after the processes have started so that it can hold them.
// This helper widens char by char, which is right for ASCII paths.
std::wstring wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// The kernel's link leads to the running test program itself, whatever name it was started by.
std::string ownExecutable() {
    return fs::read_symlink("/proc/self/exe").string();
}

using Running = testing::RunningProcess;

class ExecTest : public ::testing::Test {
  protected:
    void SetUp() override {
        selectLanguage(lang::English);
        program = dir / "prog";
        // The copy has an inode of its own, so other sleep processes on the machine do not add to
        // the counts.
        fs::copy_file("/bin/sleep", program);
        chmod(program.c_str(), 0755);
        ASSERT_EQ(link(program.c_str(), (dir / "hardlink").c_str()), 0);
        ASSERT_EQ(symlink(program.c_str(), (dir / "symlink").c_str()), 0);
    }

    TempDir dir;
    std::string program;
};

TEST_F(ExecTest, CountsProcessesByFileIdentity) {
    EXPECT_EQ(countProcessesRunning(wide(program)), 0);
    Running first(program, {"60"}, program);
    ASSERT_TRUE(first.started());
    EXPECT_EQ(countProcessesRunning(wide(program)), 1);
    // A hard link is a second name of the same inode, so the count goes from 1 to 2 although the
    // path differs.
    Running second(dir / "hardlink", {"60"}, program);
    ASSERT_TRUE(second.started());
    EXPECT_EQ(countProcessesRunning(wide(program)), 2);
    Running third(dir / "symlink", {"60"}, program);
    ASSERT_TRUE(third.started());
    // Every name of the file gives the same count, and so does the snapshot.
    const ProcessTable table = ProcessTable::snapshot();
    // The last two names differ from program in their text but resolve to the same inode.
    for (const std::string& name : {program, dir / "hardlink", dir / "symlink",
                                    dir.path() + "/./prog", dir.path() + "//prog"}) {
        EXPECT_EQ(countProcessesRunning(wide(name)), 3) << name;
        EXPECT_EQ(table.countRunning(wide(name)), 3) << name;
        EXPECT_FALSE(isOwnExecutable(wide(name))) << name;
        EXPECT_FALSE(table.isOwn(wide(name))) << name;
        // A status already at hand gives the same answers.
        struct stat status;
        // stat follows links, so the symbolic link too yields the inode of the copy.
        ASSERT_EQ(stat(name.c_str(), &status), 0) << name;
        EXPECT_EQ(table.countRunning(status), 3) << name;
        EXPECT_FALSE(table.isOwn(status)) << name;
    }
}

TEST_F(ExecTest, FilesNoProcessRunsCountZero) {
    const std::string script = dir / "script.sh";
    test::writeFile(script, "#!/bin/sh\nsleep 60\n");
    chmod(script.c_str(), 0755);
    Running shell(script, {}, "/bin/sh");
    ASSERT_TRUE(shell.started());
    const ProcessTable table = ProcessTable::snapshot();
    // The process's executable is the interpreter, not the script.
    EXPECT_EQ(countProcessesRunning(wide(script)), 0);
    EXPECT_EQ(table.countRunning(wide(script)), 0);
    // The script's own sleep runs from the system's file, not from the copy, so it does not count
    // here either.
    EXPECT_EQ(countProcessesRunning(wide(program)), 0);
    // A missing file counts as 0, which is distinct from the -1 of an unreadable process table.
    EXPECT_EQ(countProcessesRunning(wide(dir / "missing")), 0);
    EXPECT_EQ(table.countRunning(wide(dir / "missing")), 0);
}

TEST_F(ExecTest, ReplacedExecutableNoLongerCounts) {
    Running running(program, {"60"}, program);
    ASSERT_TRUE(running.started());
    // A new file under the old name: the process still runs the old inode.
    ASSERT_EQ(unlink((dir / "hardlink").c_str()), 0);
    // The running process keeps the old inode alive after its names are gone, so the new copy
    // cannot be given the same inode number. Unlinking first is also needed because copy_file
    // refuses an existing target.
    ASSERT_EQ(unlink(program.c_str()), 0);
    fs::copy_file("/bin/sleep", program);
    EXPECT_EQ(countProcessesRunning(wide(program)), 0);
}

TEST_F(ExecTest, RecognisesItsOwnExecutable) {
    const std::string own = ownExecutable();
    EXPECT_TRUE(isOwnExecutable(wide(own)));
    EXPECT_TRUE(ProcessTable::snapshot().isOwn(wide(own)));
    struct stat status;
    ASSERT_EQ(stat(own.c_str(), &status), 0);
    EXPECT_TRUE(ProcessTable::snapshot().isOwn(status));
    // At least 1, not exactly 1: other instances of this test program may be running at the same
    // time.
    EXPECT_GE(countProcessesRunning(wide(own)), 1);
    ASSERT_EQ(symlink(own.c_str(), (dir / "me").c_str()), 0);
    EXPECT_TRUE(isOwnExecutable(wide(dir / "me")));
    EXPECT_FALSE(isOwnExecutable(wide(program)));
    EXPECT_FALSE(isOwnExecutable(wide(dir / "missing")));
    EXPECT_FALSE(ProcessTable::snapshot().isOwn(wide(program)));
}

TEST_F(ExecTest, SameFileNeedsBothToExist) {
    EXPECT_TRUE(isSameFile(program, dir / "hardlink"));
    EXPECT_TRUE(isSameFile(program, dir / "symlink"));
    EXPECT_FALSE(isSameFile(program, "/bin/sh"));
    EXPECT_FALSE(isSameFile(program, dir / "missing"));
    // Equal names are not enough: without a file there is no identity to compare.
    EXPECT_FALSE(isSameFile(dir / "missing", dir / "missing"));
}

TEST_F(ExecTest, UnreadableTableCountsAsUnknown) {
    const ProcessTable table = ProcessTable::snapshot(dir / "no-proc");
    EXPECT_FALSE(table.readable());
    EXPECT_EQ(table.countRunning(wide(program)), -1);
    // Even the test's own path is denied here, since the empty-handed table has nothing to match
    // it with.
    EXPECT_FALSE(table.isOwn(wide(ownExecutable())));
    struct stat status;
    ASSERT_EQ(stat(program.c_str(), &status), 0);
    EXPECT_EQ(table.countRunning(status), -1);
}

// A process table made of links: each numeric entry's exe leads where the
// test wants; other names are not processes.
TEST_F(ExecTest, OnlyNumericEntriesAreProcesses) {
    const std::string proc = dir / "proc";
    // Five entries lead to the copy, but "self", "thread-self" and "12a" are not numbers and "7"
    // leads to the shell. That leaves "12" and "345", hence the count of 2.
    for (const std::string entry : {"12", "345", "self", "thread-self", "12a", "7"}) {
        fs::create_directories(proc + "/" + entry);
        const std::string target = entry == "7" ? "/bin/sh" : program;
        ASSERT_EQ(symlink(target.c_str(), (proc + "/" + entry + "/exe").c_str()), 0);
    }
    const ProcessTable table = ProcessTable::snapshot(proc);
    EXPECT_TRUE(table.readable());
    EXPECT_EQ(table.countRunning(wide(program)), 2);
    EXPECT_EQ(table.countRunning(wide(dir / "symlink")), 2);
}

TEST_F(ExecTest, UnconvertiblePathIsAnError) {
    // The locale change stays in the child. Each call that throws sets its own bit, so 3 means
    // both refused the path, while 1 or 2 would tell which one did.
    const int status = test::runInChild([] {
        setenv("LC_ALL", "C", 1);
        selectLanguage(lang::English);
        int thrown = 0;
        try {
            countProcessesRunning(L"/tmp/caf\u00e9");
        } catch (const FatalError&) {
            thrown |= 1;
        }
        try {
            isOwnExecutable(L"/tmp/caf\u00e9");
        } catch (const FatalError&) {
            thrown |= 2;
        }
        return thrown;
    });
    EXPECT_EQ(status, 3);
}

}  // namespace
}  // namespace uninstall
