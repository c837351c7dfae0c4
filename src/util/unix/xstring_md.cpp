// SPDX-License-Identifier: MIT
// Locale conversion between wide text and native strings.
#include "util/unix/xstring_md.h"

#include <langinfo.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "util/exception.h"
#include "util/messages.h"

namespace uninstall {

namespace {

constexpr wchar_t MaxCodePoint = 0x10FFFF;
constexpr wchar_t FirstSurrogate = 0xD800;
constexpr wchar_t LastSurrogate = 0xDFFF;

// How the current LC_CTYPE encoding may be converted without a library call
// per character. Every path of a large log passes through here several
// times, and wcrtomb costs far more than the few instructions UTF-8 needs.
enum class Encoding {
    SingleByte,  // ASCII is kept as it is (true of every single-byte locale)
    Utf8,        // ASCII kept, every other character encoded here
    Other,       // every character through the C library
};

Encoding currentEncoding() {
    if (MB_CUR_MAX == 1) {
        return Encoding::SingleByte;
    }
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0 ? Encoding::Utf8 : Encoding::Other;
}

// The UTF-8 form of `c`, which the caller has checked to be a character
// beyond ASCII: U+0080..U+10FFFF without the surrogates. These are exactly
// the values the C library's UTF-8 encoder accepts, and it writes the same
// bytes.
void appendUtf8(wchar_t c, std::string& out) {
    const auto u = static_cast<std::uint32_t>(c);
    if (u < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (u >> 6)));
    } else if (u < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (u >> 12)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (u >> 18)));
        out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
}

// Converts wide to multibyte; `replacement` stands in for unconvertible
// characters, or 0 to fail. Returns false on failure.
bool convertToNative(std::wstring_view text, char replacement, std::string& out) {
    out.clear();
    out.reserve(text.size());
    std::mbstate_t state{};
    char buffer[MB_LEN_MAX];
    const Encoding encoding = currentEncoding();
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        if (encoding != Encoding::Other) {
            // Every locale glibc supports keeps ASCII as it is: a run of it
            // is copied in one go, which is most of every path.
            std::size_t end = i;
            while (end < size && text[end] >= 0 && text[end] < 0x80) {
                ++end;
            }
            if (end > i) {
                const std::size_t start = out.size();
                out.resize(start + (end - i));
                char* target = out.data() + start;
                for (; i < end; ++i) {
                    *target++ = static_cast<char>(text[i]);
                }
                continue;
            }
        }
        const wchar_t c = text[i++];
        if (encoding == Encoding::Utf8 && c > 0 && c <= MaxCodePoint &&
            (c < FirstSurrogate || c > LastSurrogate)) {
            appendUtf8(c, out);
            continue;
        }
        // glibc's UTF-8 encoder writes values beyond U+10FFFF as bytes no
        // decoder accepts; such a value (from a damaged install log, say) is
        // no character in any encoding. Some encodings silently drop
        // characters they cannot carry (glibc writes nothing for tag
        // characters in ASCII); a path that lost a character names another
        // file, so that counts as a failure too.
        std::size_t n =
            c > MaxCodePoint ? static_cast<std::size_t>(-1) : std::wcrtomb(buffer, c, &state);
        if (n == static_cast<std::size_t>(-1) || (n == 0 && c != L'\0')) {
            if (replacement == 0) {
                return false;
            }
            state = std::mbstate_t{};
            out.push_back(replacement);
            continue;
        }
        out.append(buffer, n);
    }
    if (encoding != Encoding::Other) {
        return true;  // no shift states in UTF-8 or a single-byte encoding
    }
    // Close any shift state so the text stands on its own.
    std::size_t n = std::wcrtomb(buffer, L'\0', &state);
    if (n != static_cast<std::size_t>(-1) && n > 1) {
        out.append(buffer, n - 1);
    }
    return true;
}

// Whether file names are UTF-8 although the locale's text is ASCII.
bool namesAreUtf8() {
    return MB_CUR_MAX == 1 && std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0;
}

bool encodeUtf8(std::wstring_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (const wchar_t c : text) {
        if (c > 0 && c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c > 0 && c <= MaxCodePoint && (c < FirstSurrogate || c > LastSurrogate)) {
            appendUtf8(c, out);
        } else {
            return false;
        }
    }
    return true;
}

// Strict UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool decodeUtf8(std::string_view text, std::wstring& out) {
    out.clear();
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead == 0) {
            break;
        }
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        }
        const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
        if (extra < 0 || lead > 0xF4 || i + static_cast<std::size_t>(extra) >= text.size()) {
            return false;
        }
        std::uint32_t value = lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            value = (value << 6) | (next & 0x3F);
        }
        constexpr std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (value < kSmallest[extra] || value > static_cast<std::uint32_t>(MaxCodePoint) ||
            (value >= static_cast<std::uint32_t>(FirstSurrogate) &&
             value <= static_cast<std::uint32_t>(LastSurrogate))) {
            return false;
        }
        out.push_back(static_cast<wchar_t>(value));
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// A name that would not convert, as the console can show it.
std::wstring shownBytes(std::string_view bytes) {
    std::wstring out;
    for (const unsigned char c : bytes) {
        out.push_back(c != 0 && c < 0x80 ? static_cast<wchar_t>(c) : L'?');
    }
    return out;
}

}  // namespace

bool pathToNativeInto(std::wstring_view path, std::string& out) {
    return namesAreUtf8() ? encodeUtf8(path, out) : convertToNative(path, 0, out);
}

std::string pathToNative(std::wstring_view path) {
    std::string out;
    if (!pathToNativeInto(path, out)) {
        throw FatalError(msg::InvalidPath, std::wstring(path));
    }
    return out;
}

std::string pathToNative(std::wstring_view path, NameForm form) {
    if (form == NameForm::Locale) {
        return pathToNative(path);
    }
    std::string out;
    if (!encodeUtf8(path, out)) {
        throw FatalError(msg::InvalidPath, std::wstring(path));
    }
    return out;
}

bool nameFormsMayDiffer() {
    return currentEncoding() != Encoding::Utf8 && !namesAreUtf8();
}

std::wstring pathFromNative(std::string_view path) {
    if (namesAreUtf8()) {
        std::wstring out;
        if (!decodeUtf8(path, out)) {
            throw FatalError(msg::InvalidPath, shownBytes(path));
        }
        return out;
    }
    try {
        return fromNative(path);
    } catch (const FatalError&) {
        throw FatalError(msg::InvalidPath, shownBytes(path));
    }
}

std::wstring pathFromNative(std::string_view path, NameForm form) {
    if (form == NameForm::Locale) {
        return pathFromNative(path);
    }
    std::wstring out;
    if (!decodeUtf8(path, out)) {
        throw FatalError(msg::InvalidPath, shownBytes(path));
    }
    return out;
}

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
    const Encoding encoding = currentEncoding();
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Between whole characters a UTF-8 or single-byte decoder has no
        // state left, and an ASCII byte other than NUL is its own character.
        if (byte != 0 && byte < 0x80 && encoding != Encoding::Other) {
            out.push_back(static_cast<wchar_t>(byte));
            ++i;
            continue;
        }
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
