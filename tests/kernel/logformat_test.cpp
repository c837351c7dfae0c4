// SPDX-License-Identifier: MIT
#include "kernel/logformat.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

namespace uninstall {
namespace {

using namespace logformat;

// The reader splits an item line at the first separator and compares the
// word exactly: every keyword must come back as its own kind, and nothing
// that merely resembles one may.
TEST(LogFormatTest, EveryKeywordResolvesToItsKindAndNoOtherWordDoes) {
    // Collects the keywords met so far; insert reports false for a repeat, which would leave two
    // kinds sharing one word on disk.
    std::set<std::wstring> seen;
    for (int kind = 0; kind < kItemKindCount; ++kind) {
        const std::wstring keyword = itemKeywords[kind];
        EXPECT_TRUE(seen.insert(keyword).second) << "keyword twice: " << kind;
        // A keyword containing the separator or a line end would be cut short by the reader and no
        // longer match.
        EXPECT_EQ(keyword.find(kKeywordEnd), std::wstring::npos) << kind;
        EXPECT_EQ(keyword.find(kLineEnd), std::wstring::npos) << kind;
        EXPECT_EQ(kindOfKeyword(keyword), kind);
        std::wstring upper = keyword;
        // Assumes a lower-case ASCII first letter, for example 'f' - 'a' + 'A' gives 'F'.
        upper[0] = static_cast<wchar_t>(upper[0] - L'a' + L'A');
        EXPECT_EQ(kindOfKeyword(upper), -1) << kind;
        EXPECT_EQ(kindOfKeyword(keyword + L"s"), -1) << kind;
        // One letter too few must fail like one too many, so prefix matches are ruled out both
        // ways.
        EXPECT_EQ(kindOfKeyword(keyword.substr(0, keyword.size() - 1)), -1) << kind;
    }
    EXPECT_EQ(kindOfKeyword(L""), -1);
}

TEST(LogFormatTest, LinesKeepTheirPlaces) {
    InstallLogHeader header{L"Prod uct", L"aux", L"/opt/p/hook.so", L"", 7};
    const std::wstring text = headerText(header, 3) + itemLine(KindRecursiveDirectory, L"/a b");
    // The empty reserved text still takes its own line, hence the two LFs before the 7; without it
    // the language would move up one line.
    std::wstring expected = std::wstring(kSignature) + L"\nProd uct\naux\n/opt/p/hook.so\n\n7\n3\n";
    expected += L"recursivedirectory /a b\n";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.substr(0, kSignatureFamily.size()), L"Install Log File");

    // The byte appenders must yield the UTF-32LE image of the text built above, so both ways of
    // writing agree.
    std::string bytes;
    appendHeader(bytes, header, 3);
    appendItem(bytes, KindRecursiveDirectory, L"/a b");
    std::string image;
    appendUtf32le(image, expected);
    EXPECT_EQ(bytes, image);
    // One past the last kind and -1 are the nearest invalid values on either side.
    EXPECT_THROW(itemLine(kItemKindCount, L"/x"), std::out_of_range);
    EXPECT_THROW(appendItem(bytes, -1, L"/x"), std::out_of_range);
}

}  // namespace
}  // namespace uninstall
