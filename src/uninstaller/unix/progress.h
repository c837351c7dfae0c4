// SPDX-License-Identifier: MIT
// A progress line for the removal on a terminal:
//
//     [##########          ] 1234/5678
//
// redrawn in place (carriage return) as items are removed, at most about ten
// times a second plus once when the last item is done, so that a large log
// does not spend its time writing to the terminal. Anything else printed
// while the line is shown must call erase() first, or the message would be
// glued to the bar.
//
// Only for a terminal: the driver checks isatty() and draws no line
// otherwise. The rollback thread calls the sink; erase() is called by that
// thread before it prints, and by the main thread after joining it, never
// at the same time.
//
// RemovalProgress is the sink the driver always hands to the rollback: it
// forwards to a TerminalProgress when there is one and answers the
// rollback's question whether to stop.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "kernel/logger.h"

namespace uninstall {

class TerminalProgress : public ProgressSink {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Writer = std::function<void(std::string_view)>;

    // Writes to standard output (flushed after each write) with the steady
    // clock.
    TerminalProgress();
    // `write` receives every piece of output; `clock` tells the time for the
    // redraw limit; `barWidth` is the number of cells between the brackets.
    TerminalProgress(Writer write, Clock clock, int barWidth = kDefaultBarWidth);

    void setTotal(std::int64_t items, int reserved) override;
    void beginStep(int stage, int substeps, std::wstring_view path) override;
    // One item done: redraws when the last drawing is old enough or this was
    // the last item.
    void endStep(int stage, int status) override;

    // Removes the line from the terminal (CR, blanks, CR) if one is shown.
    // The next step draws it again.
    void erase();

    // The line for `done` of `total` items, without CR.
    static std::string renderLine(std::int64_t done, std::int64_t total, int barWidth);

    static constexpr int kDefaultBarWidth = 30;
    static constexpr std::chrono::milliseconds kRedrawInterval{100};

  private:
    void draw();

    Writer write;
    Clock clock;
    int barWidth;
    std::int64_t total = 0;
    std::int64_t done = 0;
    bool shown = false;
    std::size_t shownLength = 0;
    std::chrono::steady_clock::time_point lastDraw{};
};

class RemovalProgress : public ProgressSink {
  public:
    using StopQuery = std::function<bool()>;

    // `terminal` (borrowed, may be null) draws the line; `stop` (may be
    // empty: never stop) is asked before each item.
    RemovalProgress(TerminalProgress* terminal, StopQuery stop)
        : terminal(terminal), stop(std::move(stop)) {}

    void setTotal(std::int64_t items, int reserved) override;
    void beginStep(int stage, int substeps, std::wstring_view path) override;
    void endStep(int stage, int status) override;
    bool stopRequested() override { return stop && stop(); }

    // Erases the terminal's line, if any.
    void erase();

  private:
    TerminalProgress* terminal;
    StopQuery stop;
};

}  // namespace uninstall
