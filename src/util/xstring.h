// SPDX-License-Identifier: MIT
// Wide-string formatting and the small string operations the program shares.
//
// Every text inside the program is a wide string. formatWide is the program's
// own printf-style formatter with a fixed set of conversions:
//   %%  a percent sign              %c  an int, as one character
//   %d  a signed int                %u  an unsigned int
//   %x  an unsigned int, hex        %X  an unsigned int, upper-case hex
//   %s  a wide string               %lc a wide character
//   %ls a wide string
// There are no flags, widths, precisions or other length modifiers; anything
// else raises FatalError with a text naming the conversion and the format.
//
// Arguments are type-checked: FormatArg holds an integer, a wide character or
// a wide string. A string where a number is expected (or the reverse), or a
// missing argument, raises an internal assertion; arguments the format does
// not use are ignored.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace uninstall {

// One argument of formatWide. Holds a borrowed string: the argument must
// outlive the call, which it always does for temporaries in a call expression.
class FormatArg {
  public:
    enum class Type { Integer, String };

    // Any integer, wide character included; %d, %u, %x, %X, %c and %lc take
    // its value as the C conversions would take an int.
    template <std::integral T>
    FormatArg(T value) : type(Type::Integer), integer(static_cast<std::int64_t>(value)) {}
    FormatArg(const wchar_t* value) : type(Type::String), string(value ? value : L"") {}
    FormatArg(const std::wstring& value) : type(Type::String), string(value) {}
    FormatArg(std::wstring_view value) : type(Type::String), string(value) {}

    Type type;
    std::int64_t integer = 0;
    std::wstring_view string;
};

// Formats `format` with `args`. Throws FatalError for an unsupported
// conversion ("Invalid format specification ..."), AssertionFailedError for
// an argument of the wrong type or a missing one; a format with both raises
// the FatalError, wherever each stands.
std::wstring formatWideV(std::wstring_view format, std::span<const FormatArg> args);

template <class... Args>
std::wstring formatWide(std::wstring_view format, const Args&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
    return formatWideV(format, std::span<const FormatArg>(list, sizeof...(Args)));
}

// `text` without its leading and trailing blanks (U+0020) and tabs
// (U+0009); other white space stays.
std::wstring_view trimmedOfBlanks(std::wstring_view text);

// The same trim in place.
void trimBlanks(std::wstring& text);

}  // namespace uninstall
