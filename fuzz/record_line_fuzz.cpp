// SPDX-License-Identifier: MIT
// Arbitrary lines through the content record's reader: a line it accepts
// must be written back the same way by its writer, and read again as the
// same item.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kernel/contentrecord.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    if (line.find('\n') != std::string_view::npos) {
        return 0;
    }
    uninstall::RecordedItem item;
    if (!uninstall::contentrecord::parseLine(line, item)) {
        return 0;
    }
    std::string written;
    uninstall::contentrecord::appendLine(written, item);
    if (written.empty() || written.back() != '\n') {
        std::abort();
    }
    written.pop_back();
    uninstall::RecordedItem again;
    if (!uninstall::contentrecord::parseLine(written, again) || again.type != item.type ||
        again.config != item.config || again.size != item.size || !(again.digest == item.digest) ||
        again.linkTarget != item.linkTarget || again.path != item.path) {
        std::abort();
    }
    return 0;
}
