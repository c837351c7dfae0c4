// SPDX-License-Identifier: MIT
#include "uninstaller/reportfeed.h"

#include <string>

namespace uninstall {

// Passes on what the checks and the removal find to a RunReport, copying the borrowed text into
// entries it can own, and gives the fixed words the report uses for causes, differences and record
// states. Blockers need a report; progress also works without one and then keeps just its own
// tallies.
void ReportedBlockers::inUse(std::wstring_view path, int pid, std::wstring_view command,
                             std::wstring_view line) {
    report.addInUse({std::wstring(path), std::wstring(line), {{pid, std::wstring(command)}}});
}

void ReportedBlockers::unremovable(std::wstring_view path, std::wstring_view reason) {
    report.addUnremovable({std::wstring(path), std::wstring(reason), {}});
}

// Counted even without a report. These items go to the report's "stayed" list; its "kept" list is
// filled by itemSpared.
void ReportingProgress::itemKept(std::wstring_view path, std::wstring_view reason) {
    ++kept;
    if (report != nullptr) {
        report->addStayed({std::wstring(path), std::wstring(reason), {}});
    }
}

void ReportingProgress::itemSpared(std::wstring_view path, KeepCause cause,
                                   std::wstring_view reason) {
    // Recorded here whether or not there is a report, so this list does not depend on one.
    spared.push_back({std::wstring(path), std::wstring(reason)});
    if (report != nullptr) {
        report->addKept({std::wstring(path), std::wstring(reason), {}}, causeName(cause));
    }
}

// Holdings shares the final return with any value outside the enumeration.
const char* causeName(KeepCause cause) {
    switch (cause) {
        case KeepCause::Retry:
            return "retry";
        case KeepCause::Changed:
            return "changed";
        case KeepCause::Holdings:
            break;
    }
    return "holds_entries";
}

// The words go into the report unchanged, so altering one changes what its readers must match.
const char* differenceName(Difference what) {
    switch (what) {
        case Difference::Missing:
            return "missing";
        case Difference::Changed:
            return "changed";
        case Difference::Replaced:
            return "replaced";
        case Difference::Unreadable:
            break;
    }
    return "unreadable";
}

const char* recordStateName(RecordComparison::State state) {
    switch (state) {
        case RecordComparison::State::Used:
            return "used";
        case RecordComparison::State::Unusable:
            return "unusable";
        case RecordComparison::State::Absent:
            break;
    }
    return "absent";
}

}  // namespace uninstall
