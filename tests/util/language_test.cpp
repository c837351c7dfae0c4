// SPDX-License-Identifier: MIT
#include "util/language.h"

#include <gtest/gtest.h>

#include <clocale>
#include <set>
#include <string>

#include "toolkit.h"
#include "util/exception.h"
#include "util/messages.h"

namespace uninstall {
namespace {

using test::LanguageGuard;

// Checks how a language is chosen, from the locale or by index, when the choice falls back to
// English, and how locale names are resolved through the alias and index tables. The selection
// tests put a locale name in LC_ALL, call selectLanguage() and read the outcome with
// currentLanguageIndex(), while the table tests call languageFromLocaleName() and lookupAlias()
// directly. LC_ALL, the LC_CTYPE locale and the language choice belong to the whole process, so
// the guard member saves them before each test body and restores them afterwards. Many cases need
// the named locales to be installed.
class LanguageTest : public ::testing::Test {
  protected:
    LanguageGuard guard;
};

// Codeset and modifier do not affect the language: es_ES@euro and es_ES.UTF-8 both give Spanish.
// Portuguese counts only with the territory of Brazil, so pt_PT ends in English, as do languages
// without an index of their own, such as zh_CN.
TEST_F(LanguageTest, LocaleChoosesTheLanguage) {
    struct {
        const char* locale;
        bool generated;  // false: a name the C library accepts on its own, or none
        int index;
        int base;
    } cases[] = {
        {"de_DE.UTF-8", true, lang::German, 2000},
        {"ru_RU.KOI8-R", true, lang::Russian, 3000},
        {"ru_RU.UTF-8", true, lang::Russian, 3000},
        {"fr_FR.ISO-8859-1", true, lang::French, 4000},
        {"ja_JP.UTF-8", true, lang::Japanese, 5000},
        {"pl_PL.UTF-8", true, lang::Polish, 6000},
        {"es_ES@euro", true, lang::Spanish, 7000},
        {"es_ES.UTF-8", true, lang::Spanish, 7000},
        {"it_IT.UTF-8", true, lang::Italian, 8000},
        {"pt_BR.UTF-8", true, lang::BrazilianPortuguese, 9000},
        {"pt_br", true, lang::BrazilianPortuguese, 9000},
        {"pt_PT.UTF-8", true, lang::English, 1000},
        {"german", true, lang::German, 2000},
        {"polish", true, lang::Polish, 6000},
        {"portuguese", true, lang::English, 1000},
        {"zh_CN.UTF-8", true, lang::English, 1000},
        {"he_IL.UTF-8", true, lang::English, 1000},
        {"nl_NL", true, lang::English, 1000},
        {"en_US.UTF-8", true, lang::English, 1000},
        {"C", false, lang::English, 1000},
        {"POSIX", false, lang::English, 1000},
        {"xx_XX.no-such-codeset", false, lang::English, 1000},
    };
    for (const auto& c : cases) {
        // Proves that the locale exists. With a missing one, a row could fail, or pass as English,
        // for the wrong reason.
        if (c.generated) {
            ASSERT_TRUE(LanguageGuard::useLocale(c.locale)) << "locale missing: " << c.locale;
        }
        // Needed for the rows that skip the probe above; for the others it repeats the same value.
        LanguageGuard::setLocaleName(c.locale);
        selectLanguage(lang::FromLocale);
        EXPECT_EQ(currentLanguageIndex(), c.index) << c.locale;
        EXPECT_EQ(currentLanguageBase(), c.base) << c.locale;
    }
}

TEST_F(LanguageTest, SelectionSetsTheCharacterTypeLocaleFromTheEnvironment) {
    LanguageGuard::setLocaleName("ru_RU.KOI8-R");
    // The explicit index settles the language, yet the call still has to adopt LC_CTYPE from the
    // environment, because text is converted by that locale.
    selectLanguage(lang::English);
    // With a null name setlocale only reports the current locale and changes nothing.
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "ru_RU.KOI8-R");
}

TEST_F(LanguageTest, LanguageTheLocaleCannotShowFallsBackToEnglish) {
    // What counts is whether the character set has the letters, not which language the locale
    // names. Japanese works under en_US.UTF-8, Russian fails under ISO 8859-1 for want of
    // Cyrillic, and French fails under KOI8-R for want of accented letters.
    struct {
        int index;
        const char* locale;
        int expected;
    } cases[] = {
        {lang::Russian, "en_US.ISO-8859-1", lang::English},
        {lang::Russian, "fr_FR.ISO-8859-1", lang::English},
        {lang::Russian, "ru_RU.KOI8-R", lang::Russian},
        {lang::French, "en_US.ISO-8859-1", lang::French},
        {lang::French, "ru_RU.KOI8-R", lang::English},
        {lang::German, "en_US.ISO-8859-1", lang::German},
        {lang::German, "C", lang::English},
        {lang::Japanese, "en_US.UTF-8", lang::Japanese},
        {lang::Japanese, "ja_JP.EUC-JP", lang::Japanese},
        {lang::Japanese, "en_US.ISO-8859-1", lang::English},
        {lang::Polish, "pl_PL.ISO-8859-2", lang::Polish},
        {lang::Polish, "en_US.ISO-8859-1", lang::English},
        {lang::Spanish, "en_US.ISO-8859-1", lang::Spanish},
        {lang::Spanish, "C", lang::English},
        {lang::Italian, "en_US.ISO-8859-1", lang::Italian},
        {lang::Italian, "C", lang::English},
        {lang::BrazilianPortuguese, "en_US.ISO-8859-1", lang::BrazilianPortuguese},
        {lang::BrazilianPortuguese, "C", lang::English},
        {lang::English, "C", lang::English},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(LanguageGuard::useLocale(c.locale)) << c.locale;
        selectLanguage(c.index);
        // selectLanguage reports no error on a fallback; the index read back is the only sign of
        // it.
        EXPECT_EQ(currentLanguageIndex(), c.expected) << c.index << " under " << c.locale;
    }
}

TEST_F(LanguageTest, IndexOutsideTheRangeIsAnAssertionAndKeepsTheChoice) {
    ASSERT_TRUE(LanguageGuard::useLocale("de_DE.UTF-8"));
    // German is chosen first because it differs from the English fallback: a choice that was lost
    // or reset would show in the checks below.
    selectLanguage(lang::German);
    for (int index : {0, 11, -1}) {
        try {
            selectLanguage(index);
            ADD_FAILURE() << "no assertion for " << index;
        } catch (const AssertionFailedError& e) {
            // The assertion text is itself in German, so the earlier choice was still in force
            // when the exception was built.
            EXPECT_STREQ(e.getMessage(), L"ASSERT: Datei src/util/messages, Zeile 1172") << index;
        }
        EXPECT_EQ(currentLanguageIndex(), lang::German) << index;
        // Index and base are checked separately, as a rejected call must leave neither of them
        // changed.
        EXPECT_EQ(currentLanguageBase(), 2000) << index;
    }
}

TEST_F(LanguageTest, LaterSelectionReplacesTheChoiceOfTheFirstLookup) {
    LanguageGuard::forgetLanguage();
    // Asking for the index does not make a choice; it still reports that none was made.
    ASSERT_EQ(currentLanguageIndex(), lang::FromLocale);
    ASSERT_TRUE(LanguageGuard::useLocale("de_DE.UTF-8"));
    // The first message lookup chooses the language from the locale, here German.
    EXPECT_EQ(loadMessage(msg::YesWord), L"ja");
    // The choice made by that lookup is not final: an explicit selection replaces it, and later
    // lookups follow.
    selectLanguage(lang::Spanish);
    EXPECT_EQ(currentLanguageIndex(), lang::Spanish);
    EXPECT_EQ(loadMessage(msg::YesWord), L"sí");
    EXPECT_EQ(loadMessage(msg::CaptionQuestion), L"Pregunta");
}

// Names are matched by exact spelling: pt_BR and pt_br are both known, but pt_Br is not. Null, an
// empty name and unknown names give English rather than an error.
TEST_F(LanguageTest, LanguageFromLocaleName) {
    // The literals with a cedilla are split because a hex escape takes in all hex digits that
    // follow, and the "a" of "ais" is one.
    struct {
        const char* name;
        int index;
    } cases[] = {
        {nullptr, lang::English},
        {"C", lang::English},
        {"POSIX", lang::English},
        {"", lang::English},
        {"de", lang::German},
        {"de_AT.ISO-8859-15@euro", lang::German},
        {"deutsch", lang::German},
        {"fran\xe7"
         "ais",
         lang::French},
        {"fran\xc3\xa7"
         "ais",
         lang::English},  // the key is stored in ISO 8859-1
        {"french", lang::French},
        {"russian", lang::Russian},
        {"ru_UA.KOI8-U", lang::Russian},
        {"japanese", lang::Japanese},
        {"ja_JP.eucJP", lang::Japanese},
        {"spanish", lang::Spanish},
        {"es_MX", lang::Spanish},
        {"italian", lang::Italian},
        {"pt_BR", lang::BrazilianPortuguese},
        {"pt_BR@latin", lang::BrazilianPortuguese},
        {"pt_br.ISO-8859-1", lang::BrazilianPortuguese},
        {"pt_Br", lang::English},
        {"pt", lang::English},
        {"German", lang::English},  // keys are compared case-sensitively
        {"he_IL", lang::English},
        {"iw_IL", lang::English},
        {"uk_UA.UTF-8", lang::English},
        {"ua", lang::English},
        {"en_GB.UTF-8", lang::English},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(languageFromLocaleName(c.name), c.index) << (c.name ? c.name : "(null)");
    }
}

// Only the first 79 bytes of a name are looked at. The last case fills them exactly, with "de_"
// and 76 letters, and still yields German, since the part before the underscore decides.
TEST_F(LanguageTest, LongLocaleNamesAreCutToSeventyNineBytes) {
    // The codeset part is dropped anyway, so a long one does no harm.
    EXPECT_EQ(languageFromLocaleName(("de_DE." + std::string(200, 'x')).c_str()), lang::German);
    // No dot here, so the "@" ends the name and "german" remains.
    EXPECT_EQ(languageFromLocaleName(("german@" + std::string(200, 'x')).c_str()), lang::German);
    // The cut falls behind byte 79: a "." there still cuts the name, one
    // byte further it is gone and the "@" cuts instead.
    EXPECT_EQ(languageFromLocaleName(("german@" + std::string(71, 'x') + ".UTF-8").c_str()),
              lang::English);
    // "german@" takes 7 bytes. With 71 fillers the dot is byte 79 and still seen; cutting there
    // leaves "german@xxx...", which no table knows. With 72 it is byte 80 and lost, so the "@"
    // cuts and "german" is found.
    EXPECT_EQ(languageFromLocaleName(("german@" + std::string(72, 'x') + ".UTF-8").c_str()),
              lang::German);
    EXPECT_EQ(languageFromLocaleName(std::string(300, 'a').c_str()), lang::English);
    // The cut language name itself still counts when it fits.
    EXPECT_EQ(languageFromLocaleName((std::string("de_") + std::string(76, 'D')).c_str()),
              lang::German);
}

TEST_F(LanguageTest, LookupAlias) {
    // A recognisable start value shows whether a lookup wrote to its output argument.
    const char* value = "untouched";
    EXPECT_TRUE(lookupAlias(localeAliases, "german", value));
    EXPECT_STREQ(value, "de_DE");
    // The result may be an older code: "he" leads to "iw_IL", and further down "id" leads to "in".
    EXPECT_TRUE(lookupAlias(localeAliases, "he", value));
    EXPECT_STREQ(value, "iw_IL");
    EXPECT_TRUE(lookupAlias(languageCodes, "C", value));
    EXPECT_STREQ(value, "en");
    EXPECT_TRUE(lookupAlias(languageCodes, "id", value));
    EXPECT_STREQ(value, "in");

    // Set again, so that the last line can prove that none of the failed lookups changed it.
    value = "untouched";
    EXPECT_FALSE(lookupAlias(localeAliases, "German", value));
    // "de_DE" occurs as a value in this table, but only keys are searched.
    EXPECT_FALSE(lookupAlias(localeAliases, "de_DE", value));
    EXPECT_FALSE(lookupAlias(localeAliases, "", value));
    // The two tables are separate: "C" is a key among the language codes, not among the locale
    // aliases.
    EXPECT_FALSE(lookupAlias(localeAliases, "C", value));
    EXPECT_FALSE(lookupAlias(languageCodes, "pt_PT", value));
    EXPECT_STREQ(value, "untouched");
}

// Properties of the three tables rather than their contents: a repeated key
// would hide its second row, and an alias that leads nowhere would quietly
// give English.
TEST_F(LanguageTest, TableKeysAreUniqueAndEveryAliasResolves) {
    for (const AliasPair* table : {localeAliases, languageCodes}) {
        std::set<std::string> keys;
        // A table has no stored length; the row with an empty key ends it.
        for (const AliasPair* row = table; row->key[0] != '\0'; ++row) {
            // insert() reports false in second when the key was there before.
            EXPECT_TRUE(keys.insert(row->key).second) << "key twice: " << row->key;
        }
    }
    std::set<std::string> codes;
    std::set<int> indexes;
    for (const LanguageIndexRow* row = languageIndexes; row->code[0] != '\0'; ++row) {
        EXPECT_TRUE(codes.insert(row->code).second) << "code twice: " << row->code;
        // Indexes must be unique as well, so no two codes share a language.
        EXPECT_TRUE(indexes.insert(row->index).second) << row->code;
        EXPECT_GE(row->index, lang::English) << row->code;
        EXPECT_LE(row->index, lang::BrazilianPortuguese) << row->code;
        // A language row is reached through its own code.
        EXPECT_EQ(languageFromLocaleName(row->code), row->index) << row->code;
    }
    // Every language but Brazilian Portuguese (recognised by its territory
    // before the tables) has its row.
    for (int index = lang::English; index < lang::BrazilianPortuguese; ++index) {
        EXPECT_TRUE(indexes.contains(index)) << index;
    }
    // A locale alias names a locale whose language the code table knows,
    // and asks for the same language as that locale.
    for (const AliasPair* row = localeAliases; row->key[0] != '\0'; ++row) {
        // Takes the part before the underscore, "de" from "de_DE". Without an underscore find()
        // gives npos, and substr() then keeps the whole value.
        const std::string language =
            std::string(row->value).substr(0, std::string(row->value).find('_'));
        const char* code = nullptr;
        EXPECT_TRUE(lookupAlias(languageCodes, language, code)) << row->key << " -> " << row->value;
        // Both sides go through the full lookup, so the alias and the locale it names must agree
        // on the final index.
        EXPECT_EQ(languageFromLocaleName(row->key), languageFromLocaleName(row->value)) << row->key;
    }
    // A language code leads to a code that stands for itself.
    for (const AliasPair* row = languageCodes; row->key[0] != '\0'; ++row) {
        const char* code = nullptr;
        // Looks up the result of a lookup: "C" gives "en", and "en" has to give "en" again. The
        // ASSERT matters because code stays null when the lookup fails.
        ASSERT_TRUE(lookupAlias(languageCodes, row->value, code))
            << row->key << " -> " << row->value;
        EXPECT_STREQ(code, row->value) << row->key;
    }

    // Written out by hand because the loops above compare the tables only with themselves: two
    // rows with swapped indexes would pass there, but not here.
    const struct {
        const char* code;
        int index;
    } languages[] = {{"en", lang::English}, {"ru", lang::Russian},  {"fr", lang::French},
                     {"de", lang::German},  {"ja", lang::Japanese}, {"pl", lang::Polish},
                     {"es", lang::Spanish}, {"it", lang::Italian}};
    for (const auto& l : languages) {
        EXPECT_EQ(languageFromLocaleName(l.code), l.index) << l.code;
    }
}

TEST_F(LanguageTest, CanShowText) {
    // The answer depends on the character set of the LC_CTYPE locale, so each group of checks sets
    // its own.
    ASSERT_TRUE(LanguageGuard::useLocale("en_US.ISO-8859-1"));
    selectLanguage(lang::English);
    // Null and empty text contain nothing that could fail to convert, so they pass in any locale,
    // even "C" below.
    EXPECT_TRUE(canShowText(nullptr));
    EXPECT_TRUE(canShowText(L""));
    EXPECT_TRUE(canShowText(L"plain"));
    EXPECT_TRUE(canShowText(L"m\u00e9moire"));
    // The Cyrillic letter is missing from ISO 8859-1, while the accented one above is part of it.
    EXPECT_FALSE(canShowText(L"\u0416"));
    EXPECT_FALSE(canShowText(L"\u4e00"));

    ASSERT_TRUE(LanguageGuard::useLocale("ru_RU.KOI8-R"));
    // The same letter passes now, although selectLanguage was not called again: the locale in
    // force at the time of the call decides.
    EXPECT_TRUE(canShowText(L"\u0416"));
    ASSERT_TRUE(LanguageGuard::useLocale("C"));
    EXPECT_TRUE(canShowText(nullptr));
    EXPECT_TRUE(canShowText(L""));
    // The "C" locale does not go beyond ASCII, so even an accented Latin letter is refused.
    EXPECT_FALSE(canShowText(L"\u00e9"));
}

}  // namespace
}  // namespace uninstall
