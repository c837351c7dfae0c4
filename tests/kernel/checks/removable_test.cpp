// SPDX-License-Identifier: MIT
#include "kernel/checks/removable.h"

#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kernel/checks/checkfixtures.h"
#include "kernel/checks/running.h"

namespace uninstall {
namespace {

using namespace test;

// Items an unprivileged user cannot remove, for each reason, and some it
// can; made in `dir`, with the line the removability check reports for each
// (empty: not reported), entries of one directory in a row.
struct RemovabilityCase {
    std::string path;
    std::wstring line;
};

std::vector<RemovabilityCase> makeRemovabilityCases(const TempDir& dir) {
    // The unprivileged user the child becomes may change `dir` itself.
    EXPECT_EQ(chown(dir.path().c_str(), 65534, 65534), 0);
    const std::string readOnly = dir / "readonly";
    const std::string inLocked = dir / "locked/writable";
    const std::string readOnlyDir = dir / "rodir";
    const std::string mine = dir / "mine";
    const std::string inSticky = dir / "sticky/theirs";
    test::writeFile(readOnly, "x");
    fs::create_directory(dir / "locked");
    test::writeFile(inLocked, "x");
    fs::create_directory(readOnlyDir);
    test::writeFile(mine, "x");
    fs::create_directory(dir / "sticky");
    test::writeFile(inSticky, "x");
    EXPECT_EQ(symlink(readOnly.c_str(), (dir / "rolink").c_str()), 0);
    for (const std::string& path : {readOnly, inLocked, dir / "locked", readOnlyDir, mine}) {
        EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    chmod(readOnly.c_str(), 0444);
    chmod(inLocked.c_str(), 0644);
    chmod((dir / "locked").c_str(), 0555);
    chmod(readOnlyDir.c_str(), 0555);
    chmod(mine.c_str(), 0644);
    // Anyone may add, only owners may take away; `theirs` is root's.
    chmod((dir / "sticky").c_str(), 01777);
    chmod(inSticky.c_str(), 0666);

    const std::wstring forbids = L" (its directory's permissions do not allow removing it)";
    const std::wstring sticky = L" (sticky directory, and the item belongs to another user)";
    return {
        {readOnly, widen(readOnly)},
        {readOnlyDir, widen(readOnlyDir)},
        {readOnlyDir + "/", widen(readOnlyDir + "/")},
        {inLocked, widen(inLocked) + forbids},
        {inSticky, widen(inSticky) + sticky},
        {mine, L""},
        {dir / "missing", L""},
        // A link is judged by its directory only, never by its target.
        {dir / "rolink", L""},
    };
}

TEST_F(FilterTest, UnDeletableFilterSaysWhy) {
    const std::vector<RemovabilityCase> cases = makeRemovabilityCases(dir);
    // One filter over all of them in one pass, entries of one directory in
    // a row: the directory it keeps open changes no answer.
    const int mismatches = test::runInChild([&] {
        if (!test::becomeNobody()) {
            return 100;
        }
        UnDeletableFilter filter;
        filter.beginPass();
        int wrong = 0;
        for (const auto& c : cases) {
            const int found = filter.matches(widen(c.path));
            const std::wstring line = found != 0 ? filter.describe(widen(c.path)) : L"";
            if (line != c.line) {
                std::fprintf(stderr, "%s: %ls\n", c.path.c_str(), line.c_str());
                ++wrong;
            }
        }
        return wrong;
    });
    EXPECT_EQ(mismatches, 0);
}

// The removability check right after the running check answers from the
// statuses that check read, and says exactly what it says alone.
TEST_F(FilterTest, RemovabilityAfterTheRunningCheckSaysTheSame) {
    const std::vector<RemovabilityCase> cases = makeRemovabilityCases(dir);
    std::vector<std::wstring> paths;
    std::wstring expected;
    for (const auto& c : cases) {
        paths.push_back(widen(c.path));
        if (!c.line.empty()) {
            expected += c.line + L"\n";
        }
    }
    const int status = test::runInChild([&] {
        if (!test::becomeNobody()) {
            return 100;
        }
        const std::wstring product = L"Foo";
        ScriptedUI ui;
        InstallChecker checker(paths, &product, &ui);
        if (checker.checkRunning() != 1 || checker.checkUnDeletable() != 0) {
            return 1;
        }
        if (ui.reports.size() != 1 || ui.reports[0] != L"undeletable|Foo|" + expected) {
            for (const std::wstring& report : ui.reports) {
                std::fprintf(stderr, "%ls\n", report.c_str());
            }
            return 2;
        }
        return 0;
    });
    EXPECT_EQ(status, 0);
}

// The statuses the running check read serve one pass only: once the user
// has fixed an item after a report, the repeated pass sees the fix.
TEST_F(FilterTest, RemovabilityRepeatedAfterAReportLooksAgain) {
    const std::string readOnly = dir / "readonly";
    test::writeFile(readOnly, "x");
    ASSERT_EQ(chown(dir.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(readOnly.c_str(), 65534, 65534), 0);
    chmod(readOnly.c_str(), 0444);
    const int status = test::runInChild([&] {
        if (!test::becomeNobody()) {
            return 100;
        }
        const std::wstring product = L"Foo";
        ScriptedUI ui({Yes});
        ui.onReport = [&] { chmod(readOnly.c_str(), 0644); };
        InstallChecker checker({widen(readOnly)}, &product, &ui);
        if (checker.checkRunning() != 1) {
            return 1;
        }
        if (checker.checkUnDeletable() != 1) {
            return 2;
        }
        return ui.reports.size() == 1 ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
}

// Attributes only the superuser can set and even it cannot get past.
TEST_F(FilterTest, ImmutableAndAppendOnlyBlockEvenTheSuperuser) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to set file attributes";
    }
    fs::create_directory(dir / "frozen");
    test::writeFile(dir / "frozen/inside", "x");
    test::writeFile(dir / "immutable", "x");
    test::writeFile(dir / "appendonly", "x");
    const test::FileFlag frozen(dir / "frozen", FS_IMMUTABLE_FL);
    const test::FileFlag immutable(dir / "immutable", FS_IMMUTABLE_FL);
    const test::FileFlag appendOnly(dir / "appendonly", FS_APPEND_FL);
    if (!frozen.set() || !immutable.set() || !appendOnly.set()) {
        GTEST_SKIP() << "the test file system keeps no immutable or append-only flags";
    }
    UnDeletableFilter filter;
    const std::pair<std::string, std::wstring> cases[] = {
        {dir / "immutable", L" (immutable)"},
        {dir / "appendonly", L" (append-only)"},
        {dir / "frozen", L" (immutable)"},
        {dir / "frozen/inside", L" (its directory is immutable or append-only)"},
    };
    for (const auto& [path, why] : cases) {
        EXPECT_EQ(filter.matches(widen(path)), 1) << path;
        EXPECT_EQ(filter.describe(widen(path)), widen(path) + why);
    }
}

// A directory replaced between two passes: the second pass looks at the new
// one, not through a descriptor of the old.
TEST_F(FilterTest, EachPassSeesTheCurrentDirectories) {
    const std::string base = dir / "base";
    fs::create_directories(base + "/cur");
    test::writeFile(base + "/cur/f", "x");
    chmod((base + "/cur/f").c_str(), 0644);
    ASSERT_EQ(chown(base.c_str(), 65534, 65534), 0);
    chmod(dir.path().c_str(), 0755);
    const int status = test::runInChild([&] {
        if (!test::becomeNobody()) {
            return 100;
        }
        UnDeletableFilter filter;
        filter.beginPass();
        if (filter.matches(widen(base + "/cur/f")) != 1) {
            return 1;
        }
        if (rename((base + "/cur").c_str(), (base + "/old").c_str()) != 0 ||
            mkdir((base + "/cur").c_str(), 0755) != 0) {
            return 101;
        }
        test::writeFile(base + "/cur/f", "x");
        filter.beginPass();
        return filter.matches(widen(base + "/cur/f")) == 0 ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace uninstall
