// SPDX-License-Identifier: MIT
// Conversions between wide text and the locale's encoding, under UTF-8 and a
// single-byte locale in turn: what converts one way must convert back to the
// same text.
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "util/exception.h"
#include "util/language.h"
#include "util/unix/xstring_md.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    uninstall::selectLanguage(uninstall::lang::English);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const char* locale = (data[0] & 1) ? "C.UTF-8" : "C";
    if (std::setlocale(LC_CTYPE, locale) == nullptr) {
        std::abort();
    }
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    bytes = bytes.substr(0, bytes.find('\0'));
    try {
        std::wstring wide = uninstall::fromNative(bytes);
        if (uninstall::toNative(wide) != bytes) {
            std::abort();
        }
    } catch (const uninstall::FatalError&) {
    }
    std::wstring wide;
    for (std::size_t i = 1; i + 3 < size; i += 4) {
        std::uint32_t c =
            data[i] | data[i + 1] << 8 | data[i + 2] << 16 | (data[i + 3] & 0x1f) << 24;
        if (c != 0 && c <= 0x10FFFF) {
            wide.push_back(static_cast<wchar_t>(c));
        }
    }
    try {
        std::string native = uninstall::toNative(wide);
        if (uninstall::fromNative(native) != wide) {
            std::abort();
        }
    } catch (const uninstall::FatalError&) {
        // Lenient conversion never fails and keeps the length for
        // single-byte locales.
        std::string shown = uninstall::toNativeLenient(wide);
        if (MB_CUR_MAX == 1 && shown.size() != wide.size()) {
            std::abort();
        }
    }
    return 0;
}
