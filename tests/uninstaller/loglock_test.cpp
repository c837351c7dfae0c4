// SPDX-License-Identifier: MIT
#include "uninstaller/loglock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "toolkit.h"
#include "util/unix/handles.h"

namespace uninstall {
namespace {

// Each run opens the log for itself: two opens here are two runs, since the
// lock belongs to the open file, not to the process.
class LogLockTest : public ::testing::Test {
  protected:
    void SetUp() override { test::writeFile(log, "log"); }
    UniqueFd openLog() const { return UniqueFd(::open(log.c_str(), O_RDONLY | O_CLOEXEC)); }

    test::TempDir temp{"loglock-test"};
    const std::string log = temp.path() + "/install.log";
};

TEST_F(LogLockTest, OneRemovalAtATime) {
    UniqueFd first = openLog();
    const UniqueFd second = openLog();
    const UniqueFd dryRun = openLog();
    EXPECT_FALSE(removalInProgress(dryRun.get()));
    ASSERT_TRUE(lockForRemoval(first.get()));
    EXPECT_FALSE(lockForRemoval(second.get()));
    EXPECT_TRUE(removalInProgress(dryRun.get()));
    // The lock ends with the open log, however its run ended.
    first = UniqueFd();
    EXPECT_FALSE(removalInProgress(dryRun.get()));
    EXPECT_TRUE(lockForRemoval(second.get()));
}

// Asking leaves no lock behind: the removal that follows a dry run starts.
TEST_F(LogLockTest, AskingTakesNoLastingLock) {
    const UniqueFd dryRun = openLog();
    const UniqueFd removal = openLog();
    EXPECT_FALSE(removalInProgress(dryRun.get()));
    EXPECT_TRUE(lockForRemoval(removal.get()));
}

// A run that opened the log while another one held it, and found it free
// once that one had removed it, has nothing left to remove.
TEST_F(LogLockTest, LogRemovedByTheRunThatHeldItIsNotLocked) {
    const UniqueFd late = openLog();
    ASSERT_EQ(::unlink(log.c_str()), 0);
    EXPECT_FALSE(lockForRemoval(late.get()));
}

}  // namespace
}  // namespace uninstall
