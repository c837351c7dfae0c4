// SPDX-License-Identifier: MIT
#include "kernel/checks/statusprefetch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/checks/checkfixtures.h"
#include "kernel/checks/running.h"
#include "util/exception.h"

namespace uninstall {
namespace {

using namespace test;

// With the status queries made ahead of each pass by two threads, every
// answer, line and recorded status is what the pass finds alone, in every
// pass; an error of a later path still arises in its turn.
TEST_F(FilterTest, PrefetchedStatusesAnswerAsThePassAlone) {
    // A hard link of the program is in use by its identity alone.
    ASSERT_EQ(link(program.c_str(), (dir / "hard").c_str()), 0);
    const std::vector<std::wstring> paths = {
        widen(dir / "missing"),     widen(program),      widen(dir / "link"),
        widen(dir / "sub"),         widen(dir / "hard"), widen(dir.path() + "/sub/"),
        widen(dir / "sub/../prog"), L"relative/prog",    widen(program),
        widen(dir / "hard")};
    const std::vector<std::wstring_view> views(paths.begin(), paths.end());
    const std::vector<NameForm> forms(paths.size(), NameForm::Locale);
    Running running(program);
    ASSERT_TRUE(running.started());

    RunningFilter alone;
    ItemStatuses aloneStatuses;
    alone.recordStatuses(&aloneStatuses);
    RunningFilter ahead;
    ItemStatuses aheadStatuses;
    ahead.recordStatuses(&aheadStatuses);
    ahead.prefetchStatuses(views, forms, 1);
    for (int pass = 0; pass < 2; ++pass) {
        alone.beginPass();
        ahead.beginPass();
        for (const std::wstring_view path : views) {
            const int found = alone.matches(path);
            EXPECT_EQ(ahead.matches(path), found) << test::utf8(path);
            if (found != 0) {
                EXPECT_EQ(ahead.describe(path), alone.describe(path));
            }
        }
        for (const std::wstring_view path : views) {
            const ItemStatuses::Status* expected = aloneStatuses.next(path);
            const ItemStatuses::Status* got = aheadStatuses.next(path);
            ASSERT_EQ(got == nullptr, expected == nullptr) << test::utf8(path);
            if (expected != nullptr) {
                EXPECT_EQ(got->mode, expected->mode) << test::utf8(path);
                EXPECT_EQ(got->owner, expected->owner);
                EXPECT_EQ(got->attributes, expected->attributes);
            }
        }
    }

    const std::wstring broken = widen(dir / "x") + static_cast<wchar_t>(0xD800);
    const std::vector<std::wstring_view> withBroken = {views[1], broken, views[1]};
    RunningFilter failing;
    failing.prefetchStatuses(withBroken, {}, 1);
    failing.beginPass();
    EXPECT_EQ(failing.matches(withBroken[0]), 1);
    EXPECT_THROW(failing.matches(withBroken[1]), FatalError);
}

}  // namespace
}  // namespace uninstall
