// SPDX-License-Identifier: MIT
// Arbitrary formats and arguments through the program's own formatter.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "util/exception.h"
#include "util/language.h"
#include "util/xstring.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    uninstall::selectLanguage(uninstall::lang::English);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Layout: one byte of argument types (bit set = string), then the format
    // up to a 0 byte, then string argument text.
    if (size < 1) {
        return 0;
    }
    const unsigned types = data[0];
    std::size_t i = 1;
    std::wstring format;
    for (; i < size && data[i] != 0; ++i) {
        format.push_back(static_cast<wchar_t>(data[i] < 0x80 ? data[i] : 0x100 + data[i]));
    }
    std::wstring pool(reinterpret_cast<const char*>(data) + (i < size ? i : size),
                      reinterpret_cast<const char*>(data) + size);
    std::vector<uninstall::FormatArg> args;
    for (int n = 0; n < 8; ++n) {
        if (types & (1u << n)) {
            args.emplace_back(std::wstring_view(pool).substr(0, n * 3 % (pool.size() + 1)));
        } else {
            args.emplace_back(static_cast<int>(n * 0x1234567 - 0x40000000));
        }
    }
    try {
        std::wstring out = uninstall::formatWideV(format, args);
        (void)out;
    } catch (const uninstall::FatalError& e) {
        if (e.getMessage() == nullptr) {
            std::abort();
        }
    } catch (const uninstall::AssertionFailedError&) {
        // Argument of the wrong type for its conversion: an internal check.
    }
    return 0;
}
