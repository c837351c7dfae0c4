// SPDX-License-Identifier: MIT
#include "util/xstring.h"

#include "util/assertions.h"
#include "util/exception.h"

namespace uninstall {

namespace {

// formatWideV stores the address of one of these two sites when an argument is at fault and throws
// with it only after the whole format has been read.
constexpr const AssertionSite& kFormatArgumentType = assertion::FormatArgumentType;
constexpr const AssertionSite& kFormatArgumentMissing = assertion::FormatArgumentMissing;

// Writes the decimal or hexadecimal digits of `value` to `out`.
void appendUnsigned(std::wstring& out, std::uint32_t value, unsigned base, bool upper) {
    const wchar_t* digits = upper ? L"0123456789ABCDEF" : L"0123456789abcdef";
    // A 32-bit value needs at most 10 decimal or 8 hexadecimal digits, so 16 places suffice for
    // both bases used here; base 2 would overrun them.
    wchar_t buffer[16];
    int n = 0;
    // The body runs before the test so that zero still yields "0". Digits come out lowest first:
    // 255 in base 16 and 26 in base 10 are stored as "ff" and "62", and the loop below reverses
    // them.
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
    std::wstring out;
    out.reserve(format.size());
    // A broken format is reported before a wrong or missing argument,
    // wherever each stands: the first argument's fault waits until the whole
    // format has been read.
    const AssertionSite* argumentFault = nullptr;
    std::size_t next = 0;
    // Arguments are consumed strictly in order. Once a fault is recorded, later calls return null
    // at once, so the first fault is the one reported.
    auto take = [&](FormatArg::Type type) -> const FormatArg* {
        if (argumentFault != nullptr) {
            return nullptr;
        }
        if (next >= args.size()) {
            argumentFault = &kFormatArgumentMissing;
            return nullptr;
        }
        const FormatArg& arg = args[next++];
        if (arg.type != type) {
            argumentFault = &kFormatArgumentType;
            return nullptr;
        }
        return &arg;
    };
    auto nextInteger = [&]() -> std::int64_t {
        const FormatArg* arg = take(FormatArg::Type::Integer);
        return arg != nullptr ? arg->integer : 0;
    };
    auto nextString = [&]() -> std::wstring_view {
        const FormatArg* arg = take(FormatArg::Type::String);
        return arg != nullptr ? arg->string : std::wstring_view();
    };
    auto conversionAt = [&](std::size_t i) { return i < format.size() ? format[i] : L'\0'; };
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != L'%') {
            out.push_back(format[i]);
            continue;
        }
        // For "50%" the index moves to 3, the format's size, so the lookup gives NUL and the
        // default case raises the error.
        const wchar_t c = conversionAt(++i);
        switch (c) {
            case L'%':
                out.push_back(L'%');
                break;
            case L'c':
                // Only the low eight bits survive: 0x141 comes out as 'A' (0x41), whereas %lc
                // keeps the wide character.
                out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(nextInteger())));
                break;
            case L'd': {
                const auto value = static_cast<std::int32_t>(nextInteger());
                std::uint32_t magnitude = static_cast<std::uint32_t>(value);
                if (value < 0) {
                    out.push_back(L'-');
                    // Negating as unsigned also works for -2147483648, whose magnitude 2147483648
                    // does not fit a signed 32-bit integer.
                    magnitude = 0u - magnitude;
                }
                appendUnsigned(out, magnitude, 10, false);
                break;
            }
            case L'u':
                // The low 32 bits are read as unsigned, so -1 prints as 4294967295.
                appendUnsigned(out, static_cast<std::uint32_t>(nextInteger()), 10, false);
                break;
            case L'x':
            case L'X':
                appendUnsigned(out, static_cast<std::uint32_t>(nextInteger()), 16, c == L'X');
                break;
            case L's':
                out.append(nextString());
                break;
            case L'l': {
                const wchar_t wide = conversionAt(++i);
                if (wide == L'c') {
                    out.push_back(static_cast<wchar_t>(nextInteger()));
                } else if (wide == L's') {
                    out.append(nextString());
                } else {
                    invalidConversion(format, true, wide);
                }
                break;
            }
            default:
                invalidConversion(format, false, c);
        }
    }
    if (argumentFault != nullptr) {
        throw AssertionFailedError(*argumentFault);
    }
    return out;
}

// The result points into the caller's text and is valid only as long as that is. Text of blanks
// alone gives an empty view at its end.
std::wstring_view trimmedOfBlanks(std::wstring_view text) {
    const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && blank(text[begin])) {
        ++begin;
    }
    while (end > begin && blank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

void trimBlanks(std::wstring& text) {
    const std::wstring_view trimmed = trimmedOfBlanks(text);
    // The view still points into the string, so the pointer difference is the number of leading
    // blanks.
    const std::size_t begin = static_cast<std::size_t>(trimmed.data() - text.data());
    // The tail goes first, while the offset still holds: "  ab " has offset 2 and length 2, is cut
    // at 4, then loses its first 2 characters.
    text.erase(begin + trimmed.size());
    text.erase(0, begin);
}

}  // namespace uninstall
