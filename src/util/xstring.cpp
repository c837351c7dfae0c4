// SPDX-License-Identifier: MIT
#include "util/xstring.h"

#include "util/assertions.h"
#include "util/exception.h"

namespace uninstall {

namespace {

constexpr const AssertionSite& kFormatArgumentType = assertion::FormatArgumentType;
constexpr const AssertionSite& kFormatArgumentMissing = assertion::FormatArgumentMissing;

// Writes the decimal or hexadecimal digits of `value` to `out`.
void appendUnsigned(std::wstring& out, std::uint32_t value, unsigned base, bool upper) {
    const wchar_t* digits = upper ? L"0123456789ABCDEF" : L"0123456789abcdef";
    wchar_t buffer[16];
    int n = 0;
    do {
        buffer[n++] = digits[value % base];
        value /= base;
    } while (value != 0);
    while (n > 0) {
        out.push_back(buffer[--n]);
    }
}

[[noreturn]] void invalidConversion(std::wstring_view format, bool afterL, wchar_t c) {
    // A '%' (or "%l") at the very end has no conversion character to name;
    // the NUL the C formatter would insert would cut the text short, so the
    // character is left out.
    std::wstring text = L"Invalid format specification ";
    text += afterL ? L"l%" : L"%";
    if (c != L'\0') {
        text.push_back(c);
    }
    if (!afterL) {
        text += L" ";
    }
    text += L" in string ";
    text.append(format);
    throw FatalError(std::move(text));
}

}  // namespace

std::wstring formatWideV(std::wstring_view format, std::span<const FormatArg> args) {
    // First pass: validate every conversion and size the result, so that a
    // broken format is reported before anything is produced.
    std::size_t size = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != L'%') {
            ++size;
            continue;
        }
        wchar_t c = i + 1 < format.size() ? format[i + 1] : L'\0';
        ++i;
        switch (c) {
            case L'%':
            case L'c':
                size += 1;
                break;
            case L'd':
            case L'u':
            case L'x':
            case L'X':
                size += 12;
                break;
            case L's':
                break;
            case L'l': {
                wchar_t next = i + 1 < format.size() ? format[i + 1] : L'\0';
                ++i;
                if (next != L'c' && next != L's') {
                    invalidConversion(format, true, next);
                }
                break;
            }
            default:
                invalidConversion(format, false, c);
        }
    }

    std::wstring out;
    out.reserve(size);
    std::size_t next = 0;
    auto take = [&](FormatArg::Type type) -> const FormatArg& {
        check(next < args.size(), kFormatArgumentMissing);
        const FormatArg& arg = args[next++];
        check(arg.type == type, kFormatArgumentType);
        return arg;
    };
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != L'%') {
            out.push_back(format[i]);
            continue;
        }
        wchar_t c = format[++i];
        if (c == L'l') {
            c = format[++i];
            if (c == L'c') {
                out.push_back(static_cast<wchar_t>(take(FormatArg::Type::Integer).integer));
            } else {
                out.append(take(FormatArg::Type::String).string);
            }
            continue;
        }
        switch (c) {
            case L'%':
                out.push_back(L'%');
                break;
            case L'c':
                out.push_back(static_cast<wchar_t>(
                    static_cast<unsigned char>(take(FormatArg::Type::Integer).integer)));
                break;
            case L'd': {
                auto value = static_cast<std::int32_t>(take(FormatArg::Type::Integer).integer);
                std::uint32_t magnitude = static_cast<std::uint32_t>(value);
                if (value < 0) {
                    out.push_back(L'-');
                    magnitude = 0u - magnitude;
                }
                appendUnsigned(out, magnitude, 10, false);
                break;
            }
            case L'u':
                appendUnsigned(out,
                               static_cast<std::uint32_t>(take(FormatArg::Type::Integer).integer),
                               10, false);
                break;
            case L'x':
            case L'X':
                appendUnsigned(out,
                               static_cast<std::uint32_t>(take(FormatArg::Type::Integer).integer),
                               16, c == L'X');
                break;
            default:  // 's'
                out.append(take(FormatArg::Type::String).string);
                break;
        }
    }
    return out;
}

void trimBlanks(std::wstring& text) {
    auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
    std::size_t begin = 0;
    while (begin < text.size() && blank(text[begin])) {
        ++begin;
    }
    std::size_t end = text.size();
    while (end > begin && blank(text[end - 1])) {
        --end;
    }
    text.erase(end);
    text.erase(0, begin);
}

}  // namespace uninstall
