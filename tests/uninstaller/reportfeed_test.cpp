// SPDX-License-Identifier: MIT
#include "uninstaller/reportfeed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace uninstall {
namespace {

using nlohmann::json;

// What stayed is counted and listed as stayed; what was kept on purpose is
// kept for the closing lines and listed with its cause, in removal order.
TEST(ReportingProgress, HandsWhatStayedAndWhatWasKeptToTheReport) {
    RunReport report;
    std::int64_t stayed = 0;
    // The counter belongs to the caller and is updated in place, so it has to outlive the progress
    // object.
    ReportingProgress progress(nullptr, {}, &report, stayed);
    progress.itemKept(L"/p/bin/run", L"busy");
    progress.itemSpared(L"/p/etc/app.conf", KeepCause::Changed, L"changed");
    progress.itemSpared(L"/p/etc", KeepCause::Holdings, L"holds 'app.conf'");
    progress.itemSpared(L"/p/install.log", KeepCause::Retry, L"for a retry");

    // Only itemKept counts: one such call and three itemSpared calls leave the counter at 1.
    EXPECT_EQ(stayed, 1);
    std::vector<std::wstring> kept;
    for (const KeptPrediction& item : progress.keptItems()) {
        kept.push_back(item.path);
    }
    // Comparing the whole list checks the order as well as the content, and shows that the busy
    // file is not among the items kept on purpose.
    EXPECT_EQ(kept, (std::vector<std::wstring>{L"/p/etc/app.conf", L"/p/etc", L"/p/install.log"}));

    const json doc = json::parse(report.toJson());
    ASSERT_EQ(doc["stayed"].size(), 1u);
    EXPECT_EQ(doc["stayed"][0]["path"], "/p/bin/run");
    EXPECT_EQ(doc["stayed"][0]["reason"], "busy");
    ASSERT_EQ(doc["kept"].size(), 3u);
    EXPECT_EQ(doc["kept"][0]["cause"], "changed");
    // The cause is written as a fixed word of the report format, which need not match the
    // enumerator: Holdings becomes "holds_entries".
    EXPECT_EQ(doc["kept"][1]["cause"], "holds_entries");
    EXPECT_EQ(doc["kept"][2]["cause"], "retry");
    EXPECT_EQ(doc["kept"][2]["path"], "/p/install.log");
}

TEST(ReportingProgress, CountsWithoutAReport) {
    std::int64_t stayed = 0;
    // With a null report nothing is listed in JSON, but the counter and the kept items must still
    // work, since the closing lines draw on them.
    ReportingProgress progress(nullptr, {}, nullptr, stayed);
    progress.itemKept(L"/p/a", L"busy");
    progress.itemSpared(L"/p", KeepCause::Holdings, L"holds 'a'");
    EXPECT_EQ(stayed, 1);
    ASSERT_EQ(progress.keptItems().size(), 1u);
    EXPECT_EQ(progress.keptItems()[0].reason, L"holds 'a'");
}

// A check that runs again reports its last pass only.
TEST(ReportedBlockers, TheLastPassIsWhatTheReportLists) {
    RunReport report;
    ReportedBlockers blockers(report);
    blockers.beginPass();
    blockers.inUse(L"/p/a", 7, L"run", L"/p/a is in use");
    blockers.unremovable(L"/p/b", L"Permission denied");
    // The second beginPass drops everything gathered so far, so process 7 and the unremovable /p/b
    // must not show up below.
    blockers.beginPass();
    blockers.inUse(L"/p/c", 8, L"cat", L"/p/c is in use");
    // A finding about the log as a whole has no path to be listed under; its text becomes the
    // report's "error" value.
    blockers.wholeLog(L"nothing of the log is here");

    const json doc = json::parse(report.toJson());
    ASSERT_EQ(doc["blockers"]["in_use"].size(), 1u);
    EXPECT_EQ(doc["blockers"]["in_use"][0]["path"], "/p/c");
    EXPECT_EQ(doc["blockers"]["in_use"][0]["processes"][0]["pid"], 8);
    EXPECT_EQ(doc["blockers"]["in_use"][0]["processes"][0]["name"], "cat");
    EXPECT_TRUE(doc["blockers"]["unremovable"].empty());
    EXPECT_EQ(doc["error"], "nothing of the log is here");
}

}  // namespace
}  // namespace uninstall
