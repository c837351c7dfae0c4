// SPDX-License-Identifier: MIT
#include "kernel/checks/filter.h"

namespace uninstall {

// Keeps one shared do-nothing sink, never null, so record can hand findings on without a check.
BlockerSink* BlockerSink::none() {
    static BlockerSink nothing;
    return &nothing;
}

void Filter::record(std::wstring_view path, const std::wstring& line) {
    blockerSink->unremovable(path, line);
}

}  // namespace uninstall
