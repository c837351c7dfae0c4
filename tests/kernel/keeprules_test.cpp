// SPDX-License-Identifier: MIT
#include "kernel/keeprules.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kernel/logger.h"
#include "toolkit.h"
#include "util/language.h"
#include "util/unix/basicfilesys.h"
#include "util/unix/handles.h"

namespace uninstall {
namespace {

using test::pathExists;
using test::TempDir;
using test::widen;
using test::writeFile;

class KeepRulesTest : public ::testing::Test {
  protected:
    void SetUp() override { selectLanguage(lang::English); }

    // A Logger holding `items` (kind, path relative to the temporary
    // directory) in this order.
    Logger logOf(const std::vector<std::pair<int, std::string>>& items) const {
        Logger logger(L"Foo");
        for (const auto& [kind, relative] : items) {
            logger.addItem(kind, widen(dir / relative), 1);
        }
        return logger;
    }
    void mkdir(const std::string& relative) const {
        ASSERT_EQ(::mkdir((dir / relative).c_str(), 0755), 0);
    }

    TempDir dir;
};

// Which directories a removal starting now would keep, and why: only those
// that hold entries the log does not list, or kept ones.
TEST_F(KeepRulesTest, PredictionFollowsTheLogOrder) {
    mkdir("user");
    writeFile(dir / "user/mine", "x");
    mkdir("logged");
    writeFile(dir / "logged/f", "x");
    mkdir("late");
    writeFile(dir / "late/f", "x");
    mkdir("outer");
    mkdir("outer/inner");
    writeFile(dir / "outer/inner/mine", "x");
    ASSERT_EQ(::symlink("user", (dir / "link").c_str()), 0);
    const Logger logger = logOf({{KindDirectory, "user"},
                                 {KindFile, "logged/f"},
                                 {KindDirectory, "logged"},
                                 {KindDirectory, "late"},
                                 {KindFile, "late/f"},
                                 {KindDirectory, "outer/inner"},
                                 {KindDirectory, "outer"},
                                 {KindDirectory, "link"},
                                 {KindDirectory, "missing"}});
    const std::vector<KeptPrediction> kept = predictKept(logger, nullptr);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].path, widen(dir / "user"));
    EXPECT_EQ(kept[0].reason, L"it holds 'mine', which the install log does not list");
    EXPECT_EQ(kept[1].path, widen(dir / "outer/inner"));
    EXPECT_EQ(kept[2].path, widen(dir / "outer"));
    EXPECT_EQ(kept[2].reason, L"it holds 'inner', which is kept as well");
}

// The rollback with rules: a directory kept for a user's file is no
// failure and goes to the sink as kept; the failure text stays empty.
class Spared : public ProgressSink {
  public:
    void setTotal(std::int64_t, int) override {}
    void beginStep(int, int, std::wstring_view) override {}
    void endStep(int, int) override {}
    void itemSpared(std::wstring_view path, KeepCause cause, std::wstring_view reason) override {
        items.push_back({std::wstring(path), cause, std::wstring(reason)});
    }
    struct Item {
        std::wstring path;
        KeepCause cause;
        std::wstring reason;
    };
    std::vector<Item> items;
};

TEST_F(KeepRulesTest, RollbackKeepsADirectoryHoldingAUserFile) {
    mkdir("d");
    writeFile(dir / "d/f", "x");
    writeFile(dir / "d/mine", "x");
    Logger logger = logOf({{KindFile, "d/f"}, {KindDirectory, "d"}});
    const UniqueFd log(::open((dir / "d/f").c_str(), O_RDONLY | O_CLOEXEC));
    KeepRules rules(OwnFiles::find(log.get()), nullptr);
    logger.setKeepRules(&rules);
    Spared sink;
    EXPECT_FALSE(logger.rollback(&sink).has_value());
    ASSERT_EQ(sink.items.size(), 1u);
    EXPECT_EQ(sink.items[0].path, widen(dir / "d"));
    EXPECT_EQ(sink.items[0].cause, KeepCause::Holdings);
    EXPECT_FALSE(pathExists(dir / "d/f"));
    EXPECT_TRUE(pathExists(dir / "d/mine"));
}

// After a failure, the log (here a file whose descriptor stands for it) is
// kept for a retry; before any failure it goes like any other item.
TEST_F(KeepRulesTest, RollbackKeepsTheLogOnlyAfterAFailure) {
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        TempDir product;
        writeFile(product / "install.log", "x");
        const UniqueFd log(::open((product / "install.log").c_str(), O_RDONLY | O_CLOEXEC));
        Logger logger(L"Foo");
        if (fail) {
            // A name longer than any file system takes: its removal fails.
            logger.addItem(KindFile, widen(product / std::string(300, 'n')), 1);
        }
        logger.addItem(KindFile, widen(product / "install.log"), 1);
        KeepRules rules(OwnFiles::find(log.get()), nullptr);
        logger.setKeepRules(&rules);
        Spared sink;
        EXPECT_EQ(logger.rollback(&sink).has_value(), fail);
        EXPECT_EQ(pathExists(product / "install.log"), fail);
        ASSERT_EQ(sink.items.size(), fail ? 1u : 0u);
        if (fail) {
            EXPECT_EQ(sink.items[0].cause, KeepCause::Retry);
        }
    }
}

// A log that lists itself elsewhere by an absolute path describes the
// installation there; one that lists itself here, or relatively, does not.
TEST_F(KeepRulesTest, OtherInstallationIsWhereTheLogListsItself) {
    writeFile(dir / "install.log", "x");
    const UniqueFd log(::open((dir / "install.log").c_str(), O_RDONLY | O_CLOEXEC));
    const OwnFiles own = OwnFiles::find(log.get());

    Logger here = logOf({{KindFile, "install.log"}});
    EXPECT_FALSE(findOtherInstallation(here, own, L"install.log", L"uninstall"));

    Logger elsewhere(L"Foo");
    elsewhere.addItem(KindFile, L"/opt/original/uninstall", 1);
    elsewhere.addItem(KindFile, L"/opt/original/install.log", 1);
    const std::optional<OtherInstallation> other =
        findOtherInstallation(elsewhere, own, L"install.log", L"uninstall");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->directory, L"/opt/original");
    EXPECT_EQ(other->loggedPath, L"/opt/original/install.log");

    Logger relative(L"Foo");
    relative.addItem(KindFile, L"sub/install.log", 1);
    EXPECT_FALSE(findOtherInstallation(relative, own, L"install.log", L"uninstall"));
}

}  // namespace
}  // namespace uninstall
