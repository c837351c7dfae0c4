#include "util/unix/xstring_md.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "util/exception.h"
#include "util/language.h"
#include "util/language_guard.h"

namespace uninstall {
namespace {

using test::LanguageGuard;

class XStringMdTest : public ::testing::Test {
  protected:
    LanguageGuard guard;

    // Makes `locale` current for conversions, with English messages so that
    // error texts are predictable.
    void use(const char* locale) {
        ASSERT_TRUE(LanguageGuard::useLocale(locale)) << locale;
        selectLanguage(lang::English);
    }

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

TEST_F(XStringMdTest, Utf8RoundTrip) {
    use("en_US.UTF-8");
    EXPECT_EQ(toNative(L"\u00e9"), "\xc3\xa9");
    EXPECT_EQ(fromNative("\xc3\xa9"), L"\u00e9");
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
    EXPECT_EQ(koi8, "\xf0\xd2\xc9\xd7\xc5\xd4");
    EXPECT_EQ(fromNative(koi8), cyrillic);
}

TEST_F(XStringMdTest, UnrepresentableTextIsAnInvalidString) {
    use("en_US.ISO-8859-1");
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

TEST_F(XStringMdTest, ErrorTextFollowsTheCurrentLanguage) {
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
    EXPECT_EQ(toNativeLenient(L"a\u0416\u00e9\u4e00b"), "a?\xe9?b");
    use("ru_RU.KOI8-R");
    EXPECT_EQ(toNativeLenient(L"\u0416 \u00e9"), "\xf6 ?");
    use("en_US.UTF-8");
    EXPECT_EQ(toNativeLenient(L"\u0416"), "\xd0\x96");
    EXPECT_EQ(toNativeLenient(std::wstring(1, static_cast<wchar_t>(0x110000))), "?");
}

}  // namespace
}  // namespace uninstall
