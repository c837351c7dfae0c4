// SPDX-License-Identifier: MIT
#include "uninstaller/unix/progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace uninstall {
namespace {

using std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

// Collects the output and lets the test set the time.
class ProgressTest : public ::testing::Test {
  protected:
    TerminalProgress make(int width = 10) {
        return TerminalProgress([this](std::string_view text) { output += text; },
                                [this] { return now; }, width);
    }
    // Removes one item `elapsed` after the previous one.
    void step(TerminalProgress& progress, milliseconds elapsed = milliseconds(0)) {
        now += elapsed;
        progress.beginStep(1, 1, L"/opt/foo/file");
        progress.endStep(1, 0);
    }

    std::string output;
    TimePoint now{std::chrono::seconds(1000)};
};

TEST_F(ProgressTest, RendersABarAndTheCount) {
    struct {
        std::int64_t done, total;
        int width;
        const char* line;
    } cases[] = {
        {0, 10, 10, "[          ] 0/10"},
        {5, 10, 10, "[#####     ] 5/10"},
        {10, 10, 10, "[##########] 10/10"},
        {1234, 5678, 10, "[##        ] 1234/5678"},
        {1, 3, 4, "[#   ] 1/3"},
        {0, 0, 3, "[   ] 0/0"},
        {7, 5, 5, "[#####] 5/5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TerminalProgress::renderLine(c.done, c.total, c.width), c.line)
            << c.done << "/" << c.total;
    }
}

TEST_F(ProgressTest, RedrawsInPlaceAtMostTenTimesASecond) {
    TerminalProgress progress = make();
    progress.setTotal(5, 0);
    step(progress);                    // first: drawn
    step(progress, milliseconds(30));  // too soon
    step(progress, milliseconds(30));  // too soon
    step(progress, milliseconds(50));  // 110 ms after the first drawing
    EXPECT_EQ(output, "\r[##        ] 1/5\r[########  ] 4/5");
    step(progress, milliseconds(1));  // the last one is always drawn
    EXPECT_EQ(output, "\r[##        ] 1/5\r[########  ] 4/5\r[##########] 5/5");
}

TEST_F(ProgressTest, EraseBlanksTheLineOnce) {
    TerminalProgress progress = make();
    progress.erase();
    EXPECT_EQ(output, "");
    progress.setTotal(2, 0);
    step(progress);
    output.clear();
    progress.erase();
    EXPECT_EQ(output, "\r" + std::string(16, ' ') + "\r");
    output.clear();
    progress.erase();
    EXPECT_EQ(output, "");
    // After an erase the next item draws at once, whatever the time.
    step(progress);
    EXPECT_EQ(output, "\r[##########] 2/2");
}

TEST_F(ProgressTest, NothingIsDrawnWithoutItems) {
    TerminalProgress progress = make();
    progress.setTotal(0, 0);
    progress.erase();
    EXPECT_EQ(output, "");
}

}  // namespace
}  // namespace uninstall
