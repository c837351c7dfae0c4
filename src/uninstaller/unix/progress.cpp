// SPDX-License-Identifier: MIT
#include "uninstaller/unix/progress.h"

#include <cstdio>
#include <utility>

namespace uninstall {

namespace {

void writeToStdout(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    // The progress line ends without a newline, so a line-buffered stdout would hold it back until
    // something else flushed it.
    std::fflush(stdout);
}

}  // namespace

TerminalProgress::TerminalProgress()
    : TerminalProgress(writeToStdout, [] { return std::chrono::steady_clock::now(); }) {}

// A width of zero or less becomes one cell, so the bar always has room between its brackets.
TerminalProgress::TerminalProgress(Writer write, Clock clock, int barWidth)
    : write(std::move(write)), clock(std::move(clock)), barWidth(barWidth > 0 ? barWidth : 1) {}

// A line already on the terminal stays marked as shown, so the next drawing knows how much old
// text to cover. With a total of 0 every step counts as the last and is drawn at once.
void TerminalProgress::setTotal(std::int64_t items, int) {
    total = items > 0 ? items : 0;
    done = 0;
}

void TerminalProgress::beginStep(int, int, std::wstring_view) {}

void TerminalProgress::endStep(int, int) {
    // Every ended step counts, whatever its status, so the bar tells how far the removal has come
    // and not how much succeeded.
    ++done;
    const auto now = clock();
    const bool last = done >= total;
    // The first drawing, the one after an erase and the final one are never
    // skipped; in between, at most one per interval.
    if (shown && !last && now - lastDraw < kRedrawInterval) {
        return;
    }
    // Only a real drawing moves this time. If skipped steps moved it too, a quick run of items
    // could put off the redraw until the last one.
    lastDraw = now;
    draw();
}

void TerminalProgress::erase() {
    if (!shown) {
        return;
    }
    std::string blank = "\r";
    blank.append(shownLength, ' ');
    blank += '\r';
    write(blank);
    shown = false;
    shownLength = 0;
}

std::string TerminalProgress::renderLine(std::int64_t done, std::int64_t total, int barWidth) {
    if (barWidth <= 0) {
        barWidth = 1;
    }
    const std::int64_t clamped = done < 0 ? 0 : (total > 0 && done > total ? total : done);
    // Multiplying before dividing keeps the fraction: 1234 of 5678 over 30 cells gives 37020 /
    // 5678 = 6 cells, while 1234 / 5678 alone would be 0. Rounding down means the bar is full only
    // when the count reaches the total.
    const std::int64_t filled = total > 0 ? clamped * barWidth / total : 0;
    std::string line = "[";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(barWidth - filled), ' ');
    line += "] ";
    line += std::to_string(clamped);
    line += '/';
    line += std::to_string(total);
    return line;
}

void TerminalProgress::draw() {
    const std::string line = renderLine(done, total, barWidth);
    std::string out = "\r";
    out += line;
    // A shorter line than the one shown (never with a growing count, but
    // after a new total) must not leave the old tail behind.
    if (shown && line.size() < shownLength) {
        // Going from 12 characters to 10 adds two blanks, then writes the line again so that the
        // cursor rests right after its text.
        out.append(shownLength - line.size(), ' ');
        out += '\r';
        out += line;
    }
    write(out);
    shown = true;
    shownLength = line.size();
}

void RemovalProgress::setTotal(std::int64_t items, int reserved) {
    if (terminal != nullptr) {
        terminal->setTotal(items, reserved);
    }
}

void RemovalProgress::beginStep(int stage, int substeps, std::wstring_view path) {
    if (terminal != nullptr) {
        terminal->beginStep(stage, substeps, path);
    }
}

void RemovalProgress::endStep(int stage, int status) {
    if (terminal != nullptr) {
        terminal->endStep(stage, status);
    }
}

void RemovalProgress::erase() {
    if (terminal != nullptr) {
        terminal->erase();
    }
}

}  // namespace uninstall
