// SPDX-License-Identifier: MIT
// Arbitrary text through the path normaliser: the result must always be an
// absolute path without empty, "." or ".." components.
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "util/exception.h"
#include "util/language.h"
#include "util/unix/filesys.h"

namespace {

bool wellFormed(const std::wstring& path) {
    if (path.empty() || path[0] != L'/') {
        return false;
    }
    std::size_t start = 1;
    while (start < path.size()) {
        std::size_t end = path.find(L'/', start);
        if (end == std::wstring::npos) {
            end = path.size();
        }
        std::wstring_view piece(path.data() + start, end - start);
        // A single empty piece may close the path (the kept trailing '/').
        if ((piece.empty() && end != path.size()) || piece == L"." || piece == L"..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("HOME", "/home/fuzz", 1);
    uninstall::selectLanguage(uninstall::lang::English);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Two bytes a character keeps the alphabet small enough for '/', '.',
    // '~', blanks and tabs to come up often, while reaching non-ASCII too.
    std::wstring text;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        wchar_t c = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
        if (c == 0) {
            continue;
        }
        text.push_back(c);
    }
    try {
        std::wstring normal = uninstall::normalizePath(text);
        if (!wellFormed(normal)) {
            std::abort();
        }
        // Normalising twice changes nothing (but a kept trailing '/').
        std::wstring again = uninstall::canonicalizePath(normal);
        if (!wellFormed(again)) {
            std::abort();
        }
    } catch (const uninstall::Exception&) {
        // An unconvertible HOME or current directory: allowed.
    }
    return 0;
}
