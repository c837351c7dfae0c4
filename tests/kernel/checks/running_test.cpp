// SPDX-License-Identifier: MIT
#include "kernel/checks/running.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kernel/checks/checkfixtures.h"

namespace uninstall {
namespace {

using namespace test;

TEST_F(FilterTest, RunningFilterReportsOnlyRunningProgramFiles) {
    RunningFilter filter;
    EXPECT_EQ(filter.matches(widen(program)), 0);
    Running running(program);
    ASSERT_TRUE(running.started());
    filter.beginPass();
    EXPECT_EQ(filter.matches(widen(program)), 1);
    EXPECT_EQ(filter.matches(widen(dir.path() + "/sub/../prog")), 1);
    // A logged link would block whenever anything runs its target.
    EXPECT_EQ(filter.matches(widen(dir / "link")), 0);
    EXPECT_EQ(filter.matches(widen(dir / "sub")), 0);
    EXPECT_EQ(filter.matches(widen(dir / "missing")), 0);
    // The mode does not matter: a mapping is a use whatever the bits say.
    chmod(program.c_str(), 0644);
    EXPECT_EQ(filter.matches(widen(program)), 1);
}

// A script held open and not named is found whether the check reads every
// executable's first bytes or, with few processes and many executables,
// every process's descriptors first.
TEST_F(FilterTest, ScriptsHeldOpenAreFoundEitherWay) {
    const fs::path base = fs::canonical(dir.path());
    const auto executable = [&](const std::string& name, const std::string& text) {
        const std::string path = base / name;
        test::writeFile(path, text);
        chmod(path.c_str(), 0755);
        return widen(path);
    };
    const std::vector<std::wstring> paths = {executable("held.sh", "#!/bin/sh\n"),
                                             executable("held.bin",
                                                        "\x7f"
                                                        "ELF"),
                                             executable("free1.sh", "#!/bin/sh\n"),
                                             executable("free2", "data"),
                                             executable("free3", "data")};
    const std::vector<std::wstring_view> views(paths.begin(), paths.end());
    // One process, holding the script and the binary open.
    const fs::path proc = base / "proc";
    fs::create_directories(proc / "40/fd");
    test::writeFile((proc / "40/maps").string(),
                    "7ffd0000-7ffd1000 rw-p 00000000 00:00 0    [stack]\n");
    test::writeFile((proc / "40/comm").string(), "sh\n");
    ASSERT_EQ(symlink((base / "held.sh").c_str(), (proc / "40/fd/10").c_str()), 0);
    ASSERT_EQ(symlink((base / "held.bin").c_str(), (proc / "40/fd/11").c_str()), 0);

    // Five executables against one process: the descriptors are read first.
    // Against the machine's own table: every executable's first bytes.
    for (const std::string& root : {proc.string(), std::string(kProcRoot)}) {
        RunningFilter alone(root);
        RunningFilter ahead(root);
        ahead.prefetchStatuses(views, {}, 1);
        alone.beginPass();
        ahead.beginPass();
        for (const std::wstring_view path : views) {
            const int found = alone.matches(path);
            EXPECT_EQ(ahead.matches(path), found) << root << " " << test::utf8(path);
            if (found != 0) {
                EXPECT_EQ(ahead.describe(path), alone.describe(path));
            }
        }
        if (root == proc.string()) {
            EXPECT_EQ(alone.matches(views[0]), 1);
            EXPECT_EQ(alone.describe(views[0]),
                      std::wstring(views[0]) + L" (held open by process 40, sh)");
            EXPECT_EQ(alone.matches(views[1]), 0);
        }
    }
}

TEST_F(FilterTest, EachPassSeesTheCurrentProcessTable) {
    Running running(program);
    ASSERT_TRUE(running.started());
    ScriptedUI ui({Yes});
    // The user ends the program before answering.
    ui.onReport = [&] { running.stop(); };
    const std::wstring line =
        widen(program) + L" (run by process " + std::to_wstring(running.getPid()) + L", prog)\n";
    InstallChecker checker({widen(program), widen(dir / "sub")}, &product, &ui);
    EXPECT_EQ(checker.checkRunning(), 1);
    ASSERT_EQ(ui.reports.size(), 1u);
    EXPECT_EQ(ui.reports[0], L"running|Foo|" + line);
}

// A process table written by the test, in which this process and another
// one map `program`: only the other one counts.
TEST_F(FilterTest, OnlyOtherProcessesCount) {
    struct stat st;
    ASSERT_EQ(stat(program.c_str(), &st), 0);
    char device[32];
    std::snprintf(device, sizeof device, "%02x:%02x", major(st.st_dev), minor(st.st_dev));
    const std::string maps = "55d0c0000000-55d0c0004000 r-xp 00000000 " + std::string(device) +
                             " " + std::to_string(st.st_ino) + "    " + program + "\n";
    const std::string proc = dir / "proc";
    const std::string own = proc + "/" + std::to_string(getpid());
    fs::create_directories(own);
    test::writeFile(own + "/maps", maps);
    RunningFilter alone(proc);
    alone.beginPass();
    EXPECT_EQ(alone.matches(widen(program)), 0);

    fs::create_directories(proc + "/1");
    test::writeFile(proc + "/1/maps", maps);
    test::writeFile(proc + "/1/comm", "prog\n");
    ASSERT_EQ(symlink(program.c_str(), (proc + "/1/exe").c_str()), 0);
    RunningFilter withAnother(proc);
    withAnother.beginPass();
    EXPECT_EQ(withAnother.matches(widen(program)), 1);
    EXPECT_EQ(withAnother.describe(widen(program)), widen(program) + L" (run by process 1, prog)");
    // Mapped without being the process's executable: a library, data.
    ASSERT_EQ(unlink((proc + "/1/exe").c_str()), 0);
    RunningFilter mapped(proc);
    EXPECT_EQ(mapped.matches(widen(program)), 1);
    EXPECT_EQ(mapped.describe(widen(program)), widen(program) + L" (mapped by process 1, prog)");
    // Not even a mapped file is in use when it is a logged link to it.
    EXPECT_EQ(mapped.matches(widen(dir / "link")), 0);
}

TEST_F(FilterTest, UnreadableProcessTableMeansNothingRuns) {
    Running running(program);
    ASSERT_TRUE(running.started());
    RunningFilter filter(dir / "no-proc");
    filter.beginPass();
    EXPECT_EQ(filter.matches(widen(program)), 0);
}

}  // namespace
}  // namespace uninstall
