#include "util/unix/xstring_md.h"

#include <climits>
#include <cwchar>

#include "util/exception.h"
#include "util/messages.h"

namespace uninstall {

namespace {

constexpr wchar_t MaxCodePoint = 0x10FFFF;

// Converts wide to multibyte; `replacement` stands in for unconvertible
// characters, or 0 to fail. Returns false on failure.
bool convertToNative(std::wstring_view text, char replacement, std::string& out) {
    out.clear();
    out.reserve(text.size());
    std::mbstate_t state{};
    char buffer[MB_LEN_MAX];
    for (wchar_t c : text) {
        if (c >= 0 && c < 0x80 && MB_CUR_MAX == 1) {
            // Every locale glibc supports keeps ASCII as it is; saves a call
            // per character on the common single-byte path.
            out.push_back(static_cast<char>(c));
            continue;
        }
        // glibc's UTF-8 encoder writes values beyond U+10FFFF as bytes no
        // decoder accepts; such a value (from a damaged install log, say) is
        // no character in any encoding.
        std::size_t n =
            c > MaxCodePoint ? static_cast<std::size_t>(-1) : std::wcrtomb(buffer, c, &state);
        if (n == static_cast<std::size_t>(-1)) {
            if (replacement == 0) {
                return false;
            }
            state = std::mbstate_t{};
            out.push_back(replacement);
            continue;
        }
        out.append(buffer, n);
    }
    // Close any shift state so the text stands on its own.
    std::size_t n = std::wcrtomb(buffer, L'\0', &state);
    if (n != static_cast<std::size_t>(-1) && n > 1) {
        out.append(buffer, n - 1);
    }
    return true;
}

}  // namespace

std::string toNative(std::wstring_view text) {
    std::string out;
    if (!convertToNative(text, 0, out)) {
        throw FatalError(msg::InvalidString);
    }
    return out;
}

std::string toNativeLenient(std::wstring_view text) {
    std::string out;
    convertToNative(text, '?', out);
    return out;
}

std::wstring fromNative(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    std::mbstate_t state{};
    std::size_t i = 0;
    while (i < text.size()) {
        wchar_t c;
        std::size_t n = std::mbrtowc(&c, text.data() + i, text.size() - i, &state);
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
            throw FatalError(msg::InvalidString);
        }
        if (n == 0) {
            // An embedded NUL ends the text, as it would for a C string.
            break;
        }
        out.push_back(c);
        i += n;
    }
    return out;
}

}  // namespace uninstall
