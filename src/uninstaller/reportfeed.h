// SPDX-License-Identifier: MIT
// What the checks and the removal hand to the run report (report.h) as they
// go, and the report's words for the kernel's values: the blockers a check
// finds, the items the removal leaves or keeps on purpose, the state of the
// content record and each difference from it. Main thread, but for the
// progress's calls, which come one at a time (see ProgressSink).
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/checks/filter.h"
#include "kernel/contentrecord.h"
#include "kernel/keeprules.h"
#include "kernel/logger.h"
#include "uninstaller/report.h"
#include "uninstaller/unix/progress.h"

namespace uninstall {

// Hands what the checks find to the report: the last pass of the check
// that blocked is what the report lists.
class ReportedBlockers : public BlockerSink {
  public:
    explicit ReportedBlockers(RunReport& report) : report(report) {}
    void beginPass() override { report.clearBlockers(); }
    void inUse(std::wstring_view path, int pid, std::wstring_view command,
               std::wstring_view line) override;
    void unremovable(std::wstring_view path, std::wstring_view reason) override;
    void wholeLog(std::wstring_view text) override { report.setError(text); }

  private:
    RunReport& report;
};

// The removal's progress, which also hands the items that stayed to the
// report (when there is one) and counts them in `kept`, and keeps the items
// kept on purpose for the closing lines.
class ReportingProgress : public RemovalProgress {
  public:
    ReportingProgress(TerminalProgress* terminal, StopQuery stop, RunReport* report,
                      std::int64_t& kept)
        : RemovalProgress(terminal, std::move(stop)), report(report), kept(kept) {}
    void itemKept(std::wstring_view path, std::wstring_view reason) override;
    void itemSpared(std::wstring_view path, KeepCause cause, std::wstring_view reason) override;

    // The items kept on purpose, in removal order.
    const std::vector<KeptPrediction>& keptItems() const { return spared; }

  private:
    RunReport* report;
    std::int64_t& kept;
    std::vector<KeptPrediction> spared;
};

// The report's word for why an item was kept on purpose ("retry",
// "changed", "holds_entries").
const char* causeName(KeepCause cause);

// The report's word for a difference from the content record ("missing",
// "changed", "replaced", "unreadable").
const char* differenceName(Difference what);

// The report's word for the state of a content record ("used", "unusable",
// "absent").
const char* recordStateName(RecordComparison::State state);

}  // namespace uninstall
