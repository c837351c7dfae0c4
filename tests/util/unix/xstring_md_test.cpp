// SPDX-License-Identifier: MIT
#include "util/unix/xstring_md.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cwchar>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit.h"
#include "util/exception.h"
#include "util/language.h"

namespace uninstall {
namespace {

using test::LanguageGuard;

// Checks the conversions between wide text and the locale's bytes: strict ones for text, a lenient
// one for display, and those for file names. The same input may convert, fail or turn into '?'
// depending on the current locale, so a test sets the locale first and converts afterwards. Strict
// failures arrive as FatalError, and for file names the message carries the name too. Most
// expected bytes are written out by hand, but one test takes the C library's own converters as the
// judge.
class XStringMdTest : public ::testing::Test {
  protected:
    LanguageGuard guard;

    // Makes `locale` current for conversions, with English messages so that
    // error texts are predictable.
    void use(const char* locale) {
        // When useLocale returns false, the assertion fails the test and returns before the
        // language is set. It leaves only this function: the calling test goes on with its next
        // line.
        ASSERT_TRUE(LanguageGuard::useLocale(locale)) << locale;
        selectLanguage(lang::English);
    }

    // Passes only when `convert` throws a FatalError whose whole message is this text. The
    // comparison is exact, so it suits the text conversions but not the path ones, which append
    // the path after a colon.
    static void expectInvalidString(const std::function<void()>& convert) {
        try {
            convert();
            ADD_FAILURE() << "no error";
        } catch (const FatalError& e) {
            EXPECT_STREQ(e.getMessage(), L"Invalid localized string");
        }
    }
};

TEST_F(XStringMdTest, EmptyStringsConvertBothWays) {
    for (const char* locale : {"C", "en_US.UTF-8", "ru_RU.KOI8-R"}) {
        use(locale);
        EXPECT_EQ(toNative(L""), "") << locale;
        EXPECT_EQ(fromNative(""), L"") << locale;
        EXPECT_EQ(toNativeLenient(L""), "") << locale;
    }
}

// Where the locale's text is plain ASCII, file names are UTF-8; console
// text still shows '?' for what ASCII cannot carry.
TEST_F(XStringMdTest, FileNamesUnderAsciiLocalesAreUtf8) {
    for (const char* locale : {"C", "POSIX"}) {
        use(locale);
        // Two- and three-byte forms are both covered: U+00E9 becomes c3 a9 and U+4E00 becomes e4
        // b8 80.
        EXPECT_EQ(pathToNative(L"/opt/caf\u00e9/\u4e00"), "/opt/caf\xc3\xa9/\xe4\xb8\x80")
            << locale;
        EXPECT_EQ(pathFromNative("/opt/caf\xc3\xa9/\xe4\xb8\x80"), L"/opt/caf\u00e9/\u4e00");
        // The same word goes through both text conversions: the lenient one puts '?' for the last
        // letter, the strict one rejects the whole string.
        EXPECT_EQ(toNativeLenient(L"caf\u00e9"), "caf?");
        expectInvalidString([] { toNative(L"caf\u00e9"); });
    }
    use("C");
    // Bytes that are no UTF-8 (a lone continuation, an overlong slash, a
    // surrogate, past U+10FFFF, a cut-off sequence) name the path.
    for (const std::string bad :
         {"/x\x80", "/x\xc0\xaf", "/x\xed\xa0\x80", "/x\xf4\x90\x80\x80", "/x\xe4\xb8"}) {
        try {
            pathFromNative(bad);
            ADD_FAILURE() << "no error";
        } catch (const FatalError& e) {
            // The first 28 characters are the 26 of "Invalid localized string: " and the two of
            // "/x". How the bad bytes after them are shown is left open.
            EXPECT_EQ(std::wstring(e.getMessage()).substr(0, 28), L"Invalid localized string: /x");
        }
    }
    const std::wstring surrogate = std::wstring(L"/y") + static_cast<wchar_t>(0xDC00);
    try {
        pathToNative(surrogate);
        ADD_FAILURE() << "no error";
    } catch (const FatalError& e) {
        EXPECT_EQ(std::wstring(e.getMessage()), L"Invalid localized string: " + surrogate);
    }
}

// Elsewhere file names follow the locale's encoding, strictly.
TEST_F(XStringMdTest, FileNamesElsewhereFollowTheLocale) {
    use("en_US.ISO-8859-1");
    // In Latin-1 a character's byte equals its code point, so U+00E9 is the single byte e9, not
    // the UTF-8 pair c3 a9.
    EXPECT_EQ(pathToNative(L"caf\u00e9"), "caf\xe9");
    EXPECT_EQ(pathFromNative("caf\xe9"), L"caf\u00e9");
    try {
        pathToNative(L"/opt/\u4e00");
        ADD_FAILURE() << "no error";
    } catch (const FatalError& e) {
        EXPECT_EQ(std::wstring(e.getMessage()), L"Invalid localized string: /opt/\u4e00");
    }
}

TEST_F(XStringMdTest, Utf8RoundTrip) {
    use("en_US.UTF-8");
    EXPECT_EQ(toNative(L"\u00e9"), "\xc3\xa9");
    EXPECT_EQ(fromNative("\xc3\xa9"), L"\u00e9");
    // The characters beyond ASCII take two, two, three and four bytes in UTF-8, so each multi-byte
    // length makes the trip there and back.
    const std::wstring mixed = L"/opt/\u0416\u00e9\u4e00/\U0001F600 x";
    EXPECT_EQ(fromNative(toNative(mixed)), mixed);
}

TEST_F(XStringMdTest, SingleByteEncodings) {
    use("en_US.ISO-8859-1");
    EXPECT_EQ(toNative(L"caf\u00e9"), "caf\xe9");
    EXPECT_EQ(fromNative("caf\xe9"), L"caf\u00e9");

    use("ru_RU.KOI8-R");
    const std::wstring cyrillic = L"\u041f\u0440\u0438\u0432\u0435\u0442";  // "Привет"
    const std::string koi8 = toNative(cyrillic);
    // KOI8-R has its own order: U+041F becomes f0 and U+0440 becomes d2. Neither byte can be had
    // by cutting down the code point, so a real table lookup is needed.
    EXPECT_EQ(koi8, "\xf0\xd2\xc9\xd7\xc5\xd4");
    EXPECT_EQ(fromNative(koi8), cyrillic);
}

TEST_F(XStringMdTest, UnrepresentableTextIsAnInvalidString) {
    use("en_US.ISO-8859-1");
    // One letter Latin-1 lacks, between two it has, must fail the whole string; no partial result
    // is returned.
    expectInvalidString([] { toNative(L"a\u0416b"); });
    use("ru_RU.KOI8-R");
    expectInvalidString([] { toNative(L"\u4e00"); });
    use("C");
    expectInvalidString([] { toNative(L"\u00e9"); });
    // Values that are no Unicode character fail even where every character
    // converts.
    use("en_US.UTF-8");
    expectInvalidString([] { toNative(std::wstring(1, static_cast<wchar_t>(0x110000))); });
    expectInvalidString([] { toNative(std::wstring(1, static_cast<wchar_t>(0xD800))); });
    expectInvalidString([] { toNative(std::wstring(1, static_cast<wchar_t>(-1))); });
}

TEST_F(XStringMdTest, InvalidBytesAreAnInvalidString) {
    use("en_US.UTF-8");
    expectInvalidString([] { fromNative("\xff"); });
    expectInvalidString([] { fromNative("ab\xc3"); });    // cut inside a character
    expectInvalidString([] { fromNative("\xc0\xaf"); });  // overlong form of "/"
}

// What the C library alone makes of `text`, character by character: the
// conversions must give exactly this, or fail where it fails.
std::optional<std::string> libraryToNative(std::wstring_view text) {
    std::string out;
    std::mbstate_t state{};
    char buffer[MB_LEN_MAX];
    for (wchar_t c : text) {
        // wcrtomb is not asked about values above U+10FFFF; they count as failures here, whatever
        // the library would say. Where wchar_t is signed, -1 is not above the limit and does reach
        // the library.
        const std::size_t n =
            c > 0x10FFFF ? static_cast<std::size_t>(-1) : std::wcrtomb(buffer, c, &state);
        if (n == static_cast<std::size_t>(-1) || (n == 0 && c != L'\0')) {
            return std::nullopt;
        }
        // wcrtomb writes no terminating NUL after a character, so the length must come from n.
        out.append(buffer, n);
    }
    return out;
}

std::optional<std::wstring> libraryFromNative(std::string_view text) {
    std::wstring out;
    std::mbstate_t state{};
    std::size_t i = 0;
    while (i < text.size()) {
        wchar_t c;
        // All the remaining bytes are offered at once, so -2 (incomplete) means the text ends
        // inside a character. For "ab\xc3" in UTF-8, i is 2, one byte is left, and the result is
        // nothing.
        const std::size_t n = std::mbrtowc(&c, text.data() + i, text.size() - i, &state);
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
            return std::nullopt;
        }
        // mbrtowc returns 0 for a NUL, so the text ends there: "a\0b" gives L"a". Going on would
        // add 0 to i and never leave the loop.
        if (n == 0) {
            break;
        }
        out.push_back(c);
        i += n;
    }
    return out;
}

TEST_F(XStringMdTest, ConversionsAgreeWithTheCLibrary) {
    // Many entries sit at the edges of the UTF-8 lengths: 7F is the last one-byte value, 80 to 7FF
    // take two, 800 to FFFF three, and 10000 to 10FFFF four. The surrogates D800 to DFFF are a
    // hole within the three-byte range.
    const std::wstring wide[] = {
        L"/opt/plain/ascii.txt",
        std::wstring(1, wchar_t{0x7F}) + wchar_t{0x80} + wchar_t{0xFF},
        std::wstring(1, wchar_t{0x7FF}) + wchar_t{0x800} + wchar_t{0xFFFD},
        std::wstring(1, wchar_t{0xD7FF}) + wchar_t{0xE000},
        std::wstring(L"a") + wchar_t{0xD800} + L"b",  // lone surrogates
        std::wstring(L"a") + wchar_t{0xDBFF} + wchar_t{0xDC00},
        std::wstring(L"a") + wchar_t{0xDFFF},
        std::wstring(1, wchar_t{0xFFFE}) + wchar_t{0xFFFF},  // noncharacters
        std::wstring(1, wchar_t{0x10000}) + wchar_t{0x10FFFF},
        std::wstring(L"x") + wchar_t{0x110000},  // beyond Unicode
        std::wstring(L"x") + wchar_t{0x7FFFFFFF},
        std::wstring(L"x") + static_cast<wchar_t>(-1),
        L"/opt/\u0416\u00e9\u4e00/\U0001F600 \u0451",
    };
    // An overlong form spends more bytes than the value needs: c0 af carries the bits of 2F, which
    // is '/'. At the upper end, f4 8f bf bf is 10FFFF, and f4 90 80 80 is one more.
    const std::string narrow[] = {
        "/opt/plain/ascii.txt",
        "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
        "\xc0\xaf",              // overlong '/'
        "\xe0\x80\xaf",          // overlong '/' in three bytes
        "\xf0\x80\x80\xaf",      // and in four
        "\xc1\xbf",              // overlong DEL
        "\xed\xa0\x80",          // encoded surrogate
        "\xed\xbf\xbf",          // the last one
        "\xf4\x8f\xbf\xbf",      // U+10FFFF
        "\xf4\x90\x80\x80",      // beyond U+10FFFF
        "\xf8\x88\x80\x80\x80",  // five-byte form
        "\xfc\x84\x80\x80\x80\x80",
        "ab\xc3",  // cut short
        "ab\xe2\x82",
        "\xe2\x82x",
        "\x80 continuation first",
        "\xfe\xff",
        std::string("a\0b", 3),  // a NUL ends the text
        "ASCII \xe9 Latin-1",
    };
    // The expected result is worked out anew for each locale, since the same bytes may be good in
    // one and bad in another: a lone e9 is a letter in ISO-8859-1 but a broken sequence in UTF-8.
    for (const char* locale :
         {"C", "en_US.UTF-8", "de_DE.UTF-8", "ru_RU.KOI8-R", "en_US.ISO-8859-1", "ja_JP.UTF-8"}) {
        use(locale);
        for (const std::wstring& text : wide) {
            const std::optional<std::string> expected = libraryToNative(text);
            // Stays empty when toNative throws, so it equals an empty `expected`: failing where
            // the library fails counts as agreement.
            std::optional<std::string> got;
            try {
                got = toNative(text);
            } catch (const FatalError&) {
            }
            EXPECT_EQ(got, expected)
                << locale << " U+" << std::hex << static_cast<std::uint32_t>(text.back());
        }
        for (const std::string& text : narrow) {
            const std::optional<std::wstring> expected = libraryFromNative(text);
            std::optional<std::wstring> got;
            try {
                got = fromNative(text);
            } catch (const FatalError&) {
            }
            EXPECT_EQ(got.has_value(), expected.has_value()) << locale << ' ' << text;
            // The texts are compared only when both sides converted; a failure on one side alone
            // is already reported by the check above.
            if (got && expected) {
                EXPECT_TRUE(*got == *expected) << locale << ' ' << text;
            }
        }
    }
}

// A logged name has two candidate byte strings: the locale's and UTF-8's.
// They are the same wherever names are UTF-8 anyway, and the UTF-8 form
// exists even where the locale cannot write the name.
TEST_F(XStringMdTest, NameFormsDifferOnlyUnderOtherEncodings) {
    const std::wstring name = L"/opt/caf\u00e9/\u0434";
    const std::string utf8 = "/opt/caf\xc3\xa9/\xd0\xb4";
    // The name holds U+00E9 and U+0434. ISO-8859-1 lacks the second and KOI8-R the first, so
    // neither can write it. EUC-JP has both, as 8f ab b1 and a7 d5, and is the case where both
    // forms exist and differ.
    const struct {
        const char* locale;
        bool mayDiffer;
        std::optional<std::string> local;  // nothing: the locale cannot write it
    } cases[] = {
        {"C", false, utf8},
        {"POSIX", false, utf8},
        {"en_US.UTF-8", false, utf8},
        {"ja_JP.UTF-8", false, utf8},
        {"en_US.ISO-8859-1", true, std::nullopt},
        {"ru_RU.KOI8-R", true, std::nullopt},
        {"ja_JP.EUC-JP", true, "/opt/caf\x8f\xab\xb1/\xa7\xd5"},
    };
    for (const auto& c : cases) {
        use(c.locale);
        EXPECT_EQ(nameFormsMayDiffer(), c.mayDiffer) << c.locale;
        EXPECT_EQ(pathToNative(name, NameForm::Utf8), utf8) << c.locale;
        // Declared inside the loop so that each locale starts with no value; one kept from an
        // earlier locale would hide a failure.
        std::optional<std::string> local;
        try {
            local = pathToNative(name, NameForm::Locale);
        } catch (const FatalError&) {
        }
        EXPECT_EQ(local, c.local) << c.locale;
    }
    use("en_US.ISO-8859-1");
    EXPECT_EQ(pathToNative(L"/caf\u00e9", NameForm::Locale), "/caf\xe9");
    EXPECT_EQ(pathToNative(L"/caf\u00e9", NameForm::Utf8), "/caf\xc3\xa9");
}

TEST_F(XStringMdTest, Utf8FormRefusesWhatIsNoCharacter) {
    use("en_US.ISO-8859-1");
    // These are the first and last surrogates, the first value past Unicode, and -1. The locale is
    // not UTF-8, so the refusal belongs to the requested form.
    for (const wchar_t bad : {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0xDFFF),
                              static_cast<wchar_t>(0x110000), static_cast<wchar_t>(-1)}) {
        const std::wstring path = std::wstring(L"/a") + bad;
        try {
            pathToNative(path, NameForm::Utf8);
            ADD_FAILURE() << "no error for U+" << std::hex << static_cast<std::uint32_t>(bad);
        } catch (const FatalError& e) {
            EXPECT_EQ(std::wstring(e.getMessage()), L"Invalid localized string: " + path);
        }
    }
}

TEST_F(XStringMdTest, ErrorTextFollowsTheCurrentLanguage) {
    // use() would select English, so the locale is set directly here and German chosen after it.
    ASSERT_TRUE(LanguageGuard::useLocale("de_DE.UTF-8"));
    selectLanguage(lang::German);
    try {
        fromNative("\xff");
        ADD_FAILURE() << "no error";
    } catch (const FatalError& e) {
        EXPECT_STREQ(e.getMessage(), L"Ung\u00fcltige lokalisierte Zeichenkette");
    }
}

TEST_F(XStringMdTest, LenientConversionReplacesWhatCannotBeShown) {
    use("en_US.ISO-8859-1");
    // Each character that cannot be written gives one '?', however many bytes it takes in UTF-8,
    // and its neighbours are kept: U+0416 and U+4E00 are replaced, U+00E9 stays as e9.
    EXPECT_EQ(toNativeLenient(L"a\u0416\u00e9\u4e00b"), "a?\xe9?b");
    use("ru_RU.KOI8-R");
    EXPECT_EQ(toNativeLenient(L"\u0416 \u00e9"), "\xf6 ?");
    use("en_US.UTF-8");
    EXPECT_EQ(toNativeLenient(L"\u0416"), "\xd0\x96");
    // Even UTF-8 has no form for a value past U+10FFFF, so the lenient conversion still needs its
    // '?' there and must not throw.
    EXPECT_EQ(toNativeLenient(std::wstring(1, static_cast<wchar_t>(0x110000))), "?");
}

}  // namespace
}  // namespace uninstall
