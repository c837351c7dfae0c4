// SPDX-License-Identifier: MIT
// The install-log format, and only it: the signature, the header's lines, the
// item kinds with their keywords, the separators and the byte image on disk.
// The reader (Logger::load), the installer's writer and the generators of
// the benchmarks and fuzzers all take the format from here, so that none of
// them spells it by hand.
//
// A log is wide text stored as UTF-32LE, one LF after every line:
//   line 1  the signature
//   line 2  the product name (an empty line is an empty name)
//   line 3  an auxiliary text, line 4 the hook library, line 5 a reserved
//           text (each absent when its line is empty)
//   line 6  the language code, decimal
//   line 7  the item count N, decimal
//   then N item lines: keyword, one space, path.
// What a reader accepts beyond this layout (and why) is Logger::load's
// contract; this module only writes well-formed text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace uninstall {

// Item kinds, with their log keywords in itemKeywords.
enum ItemKind : int {
    KindFile = 0,
    KindDirectory = 1,
    KindRecursiveDirectory = 2,
    KindRegistryKey = 3,
    KindNtService = 4,
    KindPathEntry = 5,
};
constexpr int kItemKindCount = 6;
// Indexed by kind; keywords are compared exactly (case-sensitive).
extern const wchar_t* const itemKeywords[kItemKindCount];

namespace logformat {

// Line 1 without its line end. The family part names logs of any version.
inline constexpr std::wstring_view kSignature = L"Install Log File, v2.2";
inline constexpr std::wstring_view kSignatureFamily = kSignature.substr(0, 16);
// Ends every line; there is no CR and no escaping, so no text in a log
// holds one.
inline constexpr wchar_t kLineEnd = L'\n';
// Between an item's keyword and its path; later spaces belong to the path.
inline constexpr wchar_t kKeywordEnd = L' ';

// Line numbers, counted from 1.
enum Line : int {
    SignatureLine = 1,
    ProductNameLine = 2,
    AuxiliaryTextLine = 3,
    HookLibraryLine = 4,
    ReservedTextLine = 5,
    LanguageLine = 6,
    CountLine = 7,
    FirstItemLine = 8,
};

// The kind whose keyword equals `word`, or -1.
int kindOfKeyword(std::wstring_view word);

}  // namespace logformat

// Header lines 2 to 6 of a log. An empty auxiliary text, hook library or
// reserved text is read back as absent; an empty product name stays a
// present, empty name.
struct InstallLogHeader {
    std::wstring productName;
    std::wstring auxiliaryText;
    std::wstring hookLibrary;
    std::wstring reservedText;
    int language = 1;  // 1 = the reader's locale, 2..10 a fixed language
};

namespace logformat {

// Lines 1 to 7 as wide text, each with its line end. The texts are written
// as given: keeping line ends out of them is the caller's check.
std::wstring headerText(const InstallLogHeader& header, std::int64_t itemCount);

// One item line, "keyword path" and its line end. A kind outside 0..5
// throws std::out_of_range.
std::wstring itemLine(int kind, std::wstring_view path);

}  // namespace logformat

// Appends the on-disk image of `text` (UTF-32LE) to `out`.
void appendUtf32le(std::string& out, std::wstring_view text);

namespace logformat {

// The on-disk images of headerText and itemLine, appended to `out`; the item
// without a copy of its text, for writers of a million lines.
void appendHeader(std::string& out, const InstallLogHeader& header, std::int64_t itemCount);
void appendItem(std::string& out, int kind, std::wstring_view path);

}  // namespace logformat

}  // namespace uninstall
