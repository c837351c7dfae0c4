// SPDX-License-Identifier: MIT
#include "kernel/installcheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kernel/checks/checkfixtures.h"

namespace uninstall {
namespace {

using namespace test;

// Items whose way runs through another user's link are reported with their
// reason, in log order, recursive items included; once the way is fixed,
// the repeated check passes.
TEST_F(InstallCheckTest, LogCheckerReportsItemsOutOfSafeReach) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a link to another user";
    }
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    fs::create_directories(dir / "real/tree");
    const std::string link = dir / "link";
    ASSERT_EQ(::symlink((dir / "real").c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    Logger logger(L"Foo");
    logger.addItem(KindFile, widen(link + "/a"), 1);
    logger.addItem(KindRecursiveDirectory, widen(link + "/tree"), 1);
    logger.addItem(KindFile, widen(dir / "real/a"), 1);
    logger.addItem(KindFile, widen(link), 1);  // the link itself is reachable
    ScriptedUI ui({Yes});
    ui.onReport = [&]() { ::lchown(link.c_str(), 0, 0); };
    LogChecker checker(logger, &ui);
    EXPECT_EQ(checker.checkReachable(), 1);
    const std::wstring reason = L"  refused: the way to it can be changed by other users\n";
    ASSERT_EQ(ui.reports.size(), 1u);
    EXPECT_EQ(ui.reports[0], L"undeletable|Foo|" + widen(link) + L"/a\n" + reason + widen(link) +
                                 L"/tree\n" + reason);
}

}  // namespace
}  // namespace uninstall
