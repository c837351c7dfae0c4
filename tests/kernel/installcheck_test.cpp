// SPDX-License-Identifier: MIT
#include "kernel/installcheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kernel/checks/checkfixtures.h"
#include "util/exception.h"

namespace uninstall {
namespace {

using namespace test;

TEST_F(InstallCheckTest, JoinLinesEndsEveryPathWithALineFeed) {
    EXPECT_EQ(joinLines({}), L"");
    EXPECT_EQ(joinLines({L"/a"}), L"/a\n");
    // A line feed closes each path rather than separating paths, so three paths give three line
    // feeds even though the last path is empty. The percent sign comes through unchanged.
    EXPECT_EQ(joinLines({L"/opt/foo/bin/app", L"/opt/100%/x", L""}),
              L"/opt/foo/bin/app\n/opt/100%/x\n\n");
}

TEST_F(InstallCheckTest, CollectMatchesKeepsOrderPastTheFirstTen) {
    std::vector<std::wstring> paths;
    SetFilter filter;
    for (int i = 0; i < 30; ++i) {
        paths.push_back(L"/p" + std::to_wstring(i));
        if (i % 2 == 0) {
            filter.blocked.insert(paths.back());
        }
    }
    const std::vector<std::wstring_view> views(paths.begin(), paths.end());
    const std::vector<std::wstring> found = collectMatches(filter, views);
    ASSERT_EQ(found.size(), 15u);
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i], L"/p" + std::to_wstring(2 * i));
    }
    // The filter is asked exactly once per path, whether the path matches or not: thirty calls for
    // the fifteen matches /p0, /p2 and so on to /p28.
    EXPECT_EQ(filter.calls, 30);
    EXPECT_TRUE(collectMatches(filter, {}).empty());
}

// A pass that finds nothing ends the check with 1 and never reaches the UI. The blocked path is
// not in the checker's list, so it must not count.
TEST_F(InstallCheckTest, NothingFoundPassesWithoutAReport) {
    ScriptedUI ui;
    SetFilter filter;
    filter.blocked = {L"/elsewhere"};
    InstallChecker checker({L"/b", L"/a"}, &product, &ui);
    RunningNotifier notifier(&ui, &product);
    EXPECT_EQ(checker.runCheck(filter, notifier), 1);
    EXPECT_TRUE(ui.reports.empty());
    EXPECT_EQ(filter.passes, 1);

    InstallChecker empty({}, &product, &ui);
    EXPECT_EQ(empty.checkRunning(), 1);
    EXPECT_EQ(empty.checkUnDeletable(), 1);
    EXPECT_TRUE(ui.reports.empty());
}

// No answers are scripted, and the first report then ends the check with 0. Only blocked paths are
// listed, in the checker's order: /c before /a, with /b left out.
TEST_F(InstallCheckTest, CancelEndsTheCheckAfterOneReport) {
    ScriptedUI ui;
    SetFilter filter;
    filter.blocked = {L"/a", L"/c"};
    InstallChecker checker({L"/c", L"/b", L"/a"}, &product, &ui);
    UnDeletableNotifier notifier(&ui, &product);
    EXPECT_EQ(checker.runCheck(filter, notifier), 0);
    ASSERT_EQ(ui.reports.size(), 1u);
    EXPECT_EQ(ui.reports[0], L"undeletable|Foo|/c\n/a\n");
}

// Yes and No both lead to another pass. Pass one reports /b and /a, pass two /c and /b, and pass
// three finds nothing, so the result is 1 and the third scripted answer is not used.
TEST_F(InstallCheckTest, OtherAnswersRepeatTheWholeCheck) {
    ScriptedUI ui({Yes, No, Yes});
    SetFilter filter;
    filter.blocked = {L"/a", L"/b"};
    // Between the reports the user deals with one item, then both; an item
    // that was fine before is examined again too.
    int round = 0;
    ui.onReport = [&] {
        ++round;
        if (round == 1) {
            filter.blocked = {L"/b", L"/c"};
        } else {
            filter.blocked.clear();
        }
    };
    InstallChecker checker({L"/c", L"/b", L"/a"}, &product, &ui);
    RunningNotifier notifier(&ui, &product);
    EXPECT_EQ(checker.runCheck(filter, notifier), 1);
    ASSERT_EQ(ui.reports.size(), 2u);
    EXPECT_EQ(ui.reports[0], L"running|Foo|/b\n/a\n");
    EXPECT_EQ(ui.reports[1], L"running|Foo|/c\n/b\n");
    // Each of the three passes asks about all three paths, not just those that matched before: 3
    // times 3 is 9 calls.
    EXPECT_EQ(filter.passes, 3);
    EXPECT_EQ(filter.calls, 9);
}

// Every pass starts afresh at the sink, so that the last one, which the run
// ends on, is what the sink holds last.
TEST_F(InstallCheckTest, BlockerSinkGetsEveryPassAsData) {
    // The single Yes leads to a second pass; the report after that has no answer left and ends the
    // check with 0.
    ScriptedUI ui({Yes});
    SetFilter filter;
    filter.blocked = {L"/a", L"/b"};
    ui.onReport = [&] { filter.blocked = {L"/b"}; };
    InstallChecker checker({L"/b", L"/a"}, &product, &ui);
    RecordingSink sink;
    checker.setBlockerSink(&sink);
    filter.setBlockerSink(&sink);
    UnDeletableNotifier notifier(&ui, &product);
    EXPECT_EQ(checker.runCheck(filter, notifier), 0);
    ASSERT_EQ(sink.passes.size(), 2u);
    EXPECT_EQ(sink.passes[0], (std::vector<std::wstring>{L"/b|/b", L"/a|/a"}));
    EXPECT_EQ(sink.passes[1], (std::vector<std::wstring>{L"/b|/b"}));
}

TEST_F(InstallCheckTest, ConsoleReportListsThePathsAndCancels) {
    test::ChildResult r = test::runWithConsole("", [this] {
        setenv("LC_ALL", "en_US.UTF-8", 1);
        selectLanguage(lang::English);
        TUI tui(0);
        SetFilter filter;
        // /opt/foo/bin is checked too but not blocked, so it must be absent from the output
        // although both blocked files lie under it.
        filter.blocked = {L"/opt/foo/bin/app", L"/opt/foo/bin/server"};
        InstallChecker checker({L"/opt/foo/bin/app", L"/opt/foo/bin", L"/opt/foo/bin/server"},
                               &product, &tui);
        RunningNotifier notifier(&tui, &product);
        return checker.runCheck(filter, notifier);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output,
              "Severe error: The following executables are still running:\n\n"
              "/opt/foo/bin/app\n/opt/foo/bin/server\n\n"
              "Please, exit the respective applications and try again.\n");
}

TEST_F(InstallCheckTest, MissingPartsAreAssertions) {
    ScriptedUI ui;
    struct {
        const char* name;
        std::function<void()> build;
        // Goes into the expected assertion text, so edits that shift the assertions require new
        // numbers here. When both parts are missing the earlier assertion fires: the UI's for a
        // notifier (177), the product's for a checker (226).
        int line;
    } cases[] = {
        {"notifier without UI", [&] { RunningNotifier(nullptr, &product); }, 177},
        {"notifier without product", [&] { UnDeletableNotifier(&ui, nullptr); }, 178},
        {"notifier without either", [&] { RunningNotifier(nullptr, nullptr); }, 177},
        {"checker without product", [&] { InstallChecker({}, nullptr, &ui); }, 226},
        {"checker without UI", [&] { InstallChecker({}, &product, nullptr); }, 227},
        {"checker without either", [&] { InstallChecker({}, nullptr, nullptr); }, 226},
    };
    for (const auto& c : cases) {
        try {
            c.build();
            // Without this, a constructor that accepts the null would skip the catch block and the
            // case would pass unnoticed.
            ADD_FAILURE() << c.name << ": no assertion";
        } catch (const AssertionFailedError& e) {
            EXPECT_EQ(std::wstring(e.getMessage()), assertionText(c.line)) << c.name;
        }
    }
}

// Only the plain files and the plain directory are examined, in reverse log order, so the files
// come before the directory holding them. /opt/foo/cache is blocked but logged as a recursive
// directory, so it is neither examined nor reported.
TEST_F(InstallCheckTest, LogCheckerExaminesFilesAndDirectoriesLastFirst) {
    Logger logger(L"Foo");
    logger.addItem(KindDirectory, L"/opt/foo", 1);
    logger.addItem(KindFile, L"/opt/foo/a", 1);
    logger.addItem(KindRecursiveDirectory, L"/opt/foo/cache", 1);
    logger.addItem(KindPathEntry, L"/opt/foo/bin", 1);
    logger.addItem(KindFile, L"/opt/foo/b", 1);
    ScriptedUI ui;
    LogChecker checker(logger, &ui);
    SetFilter filter;
    filter.blocked = {L"/opt/foo/a", L"/opt/foo/b", L"/opt/foo/cache"};
    RunningNotifier notifier(&ui, &logger.getProductName());
    EXPECT_EQ(checker.runCheck(filter, notifier), 0);
    EXPECT_EQ(filter.examined,
              (std::vector<std::wstring>{L"/opt/foo/b", L"/opt/foo/a", L"/opt/foo"}));
    ASSERT_EQ(ui.reports.size(), 1u);
    EXPECT_EQ(ui.reports[0], L"running|Foo|/opt/foo/b\n/opt/foo/a\n");
}

// Each construction lacks one thing: the first log has an item but no product name, the second has
// a name but no UI.
TEST_F(InstallCheckTest, LogCheckerNeedsAProductName) {
    Logger logger;
    logger.addItem(KindFile, L"/opt/foo/a", 1);
    ScriptedUI ui;
    EXPECT_THROW(LogChecker(logger, &ui), AssertionFailedError);
    Logger empty(L"Foo");
    EXPECT_THROW(LogChecker(empty, nullptr), AssertionFailedError);
}

}  // namespace
}  // namespace uninstall
