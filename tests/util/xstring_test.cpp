// SPDX-License-Identifier: MIT
#include "util/xstring.h"

#include <gtest/gtest.h>

#include <climits>

#include "util/exception.h"
#include "util/language.h"

namespace uninstall {
namespace {

// Pins down the exact results of formatWide and of the two blank-trimming helpers. The fixture
// selects English before each test, so error texts can be compared literally. Broken format
// strings must end in FatalError with a fixed message, while arguments that do not fit a valid
// format must end in AssertionFailedError.
class XStringTest : public ::testing::Test {
  protected:
    void SetUp() override { selectLanguage(lang::English); }
};

TEST_F(XStringTest, FormatsEveryConversion) {
    EXPECT_EQ(formatWide(L"%ls%ls", L"ab", L"cd"), L"abcd");
    EXPECT_EQ(formatWide(L"100%%"), L"100%");
    // The pair %% yields one percent sign and the s after it is plain text, so no argument is
    // needed.
    EXPECT_EQ(formatWide(L"%%s"), L"%s");
    EXPECT_EQ(formatWide(L"%d", INT_MIN), L"-2147483648");
    EXPECT_EQ(formatWide(L"%d|%u|%x|%X", -7, 4294967295u, 255u, 255u), L"-7|4294967295|ff|FF");
    EXPECT_EQ(formatWide(L"%c%lc", 65, L'\u00e9'), L"A\u00e9");
    EXPECT_EQ(formatWide(L"<%s>", L"\u0436\u00e9"), L"<\u0436\u00e9>");
    EXPECT_EQ(formatWide(L""), L"");
    // Surplus arguments are ignored, whatever their type.
    EXPECT_EQ(formatWide(L"%d", 1, 2, L"unused"), L"1");
}

TEST_F(XStringTest, RejectsUnsupportedConversions) {
    struct {
        const wchar_t* format;
        // The spacing is part of the expected text: with an l modifier, the l stands before the
        // percent sign and one space follows the conversion; without it there are two.
        const wchar_t* text;
    } cases[] = {
        {L"Value %5d", L"Invalid format specification %5  in string Value %5d"},
        {L"Size %ld", L"Invalid format specification l%d in string Size %ld"},
        {L"%lli", L"Invalid format specification l%l in string %lli"},
        {L"%f", L"Invalid format specification %f  in string %f"},
        {L"%-10s", L"Invalid format specification %-  in string %-10s"},
        {L"100%", L"Invalid format specification %  in string 100%"},
        // The broken conversion wins over an argument of the wrong type or a
        // missing one before it.
        {L"%s %q", L"Invalid format specification %q  in string %s %q"},
        {L"%d %d %lx", L"Invalid format specification l%x in string %d %d %lx"},
    };
    for (const auto& c : cases) {
        try {
            // Every format gets the same single int.
            formatWide(c.format, 1);
            ADD_FAILURE() << "no error for " << testing::PrintToString(std::wstring(c.format));
        } catch (const FatalError& e) {
            EXPECT_STREQ(e.getMessage(), c.text);
        }
    }
}

TEST_F(XStringTest, WrongArgumentTypeIsAnAssertion) {
    EXPECT_THROW(formatWide(L"%d", L"x"), AssertionFailedError);
    EXPECT_THROW(formatWide(L"%s", 3), AssertionFailedError);
    // A missing argument raises the same exception as one of the wrong type.
    EXPECT_THROW(formatWide(L"%s"), AssertionFailedError);
}

TEST_F(XStringTest, TrimBlanks) {
    struct {
        // Blanks and tabs go from both ends only: the inner blank of "a b" stays, line feeds stay,
        // and all-blank text becomes empty.
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L" \t a b \t", L"a b"}, {L" \t ", L""}, {L"ab", L"ab"}, {L"\na\n", L"\na\n"}, {L"", L""},
    };
    for (const auto& c : cases) {
        // trimBlanks edits its argument in place, so it gets a copy; trimmedOfBlanks returns its
        // result.
        std::wstring text = c.in;
        trimBlanks(text);
        EXPECT_EQ(text, c.out) << testing::PrintToString(std::wstring(c.in));
        EXPECT_EQ(trimmedOfBlanks(c.in), c.out) << testing::PrintToString(std::wstring(c.in));
    }
}

}  // namespace
}  // namespace uninstall
