// SPDX-License-Identifier: MIT
#include "util/language.h"

#include <clocale>
#include <cstring>
#include <string>

#include "util/assertions.h"
#include "util/exception.h"
#include "util/messages.h"
#include "util/unix/xstring_md.h"

namespace uninstall {

namespace {

// Language index 2..10 -> catalogue base and the message whose text tells
// whether the locale can show the language (0: never probed). Spanish and
// Italian probe with 58 because their out-of-memory texts are plain ASCII.
struct LanguageInfo {
    int base;
    int probe;
};
constexpr LanguageInfo languages[] = {
    {1000, 0},                 // English
    {3000, msg::OutOfMemory},  // Russian
    {4000, msg::OutOfMemory},  // French
    {2000, msg::OutOfMemory},  // German
    {5000, msg::OutOfMemory},  // Japanese
    {6000, msg::OutOfMemory},  // Polish
    {7000, msg::AccentProbe},  // Spanish
    {8000, msg::AccentProbe},  // Italian
    {9000, msg::OutOfMemory},  // Brazilian Portuguese
};
constexpr int EnglishBase = 1000;

constexpr const AssertionSite& BadLanguageIndex = assertion::BadLanguageIndex;

// Locale names are handled in a working copy of this many bytes, terminator
// included; longer names are cut to fit.
constexpr std::size_t LocaleNameBuffer = 80;

int languageIndex = lang::FromLocale;
int languageBase = 0;

}  // namespace

// clang-format off
const AliasPair localeAliases[] = {
    {"ar", "ar_EG"}, {"be", "be_BY"}, {"bg", "bg_BG"}, {"br", "br_FR"}, {"ca", "ca_ES"},
    {"cs", "cs_CZ"}, {"cz", "cs_CZ"}, {"da", "da_DK"}, {"de", "de_DE"}, {"el", "el_GR"},
    {"en", "en_US"}, {"eo", "eo"}, {"es", "es_ES"}, {"et", "et_EE"}, {"eu", "eu_ES"},
    {"fi", "fi_FI"}, {"fr", "fr_FR"}, {"ga", "ga_IE"}, {"gl", "gl_ES"}, {"he", "iw_IL"},
    {"hr", "hr_HR"}, {"hs", "en_US"}, {"hu", "hu_HU"}, {"id", "in_ID"}, {"in", "in_ID"},
    {"is", "is_IS"}, {"it", "it_IT"}, {"iw", "iw_IL"}, {"ja", "ja_JP"}, {"kl", "kl_GL"},
    {"ko", "ko_KR"}, {"lt", "lt_LT"}, {"lv", "lv_LV"}, {"mk", "mk_MK"}, {"nl", "nl_NL"},
    {"no", "no_NO"}, {"pl", "pl_PL"}, {"pt", "pt_PT"}, {"ro", "ro_RO"}, {"ru", "ru_RU"},
    {"se", "en_US"}, {"sh", "sh_YU"}, {"sk", "sk_SK"}, {"sl", "sl_SI"}, {"sq", "sq_AL"},
    {"sr", "sr_YU"}, {"su", "fi_FI"}, {"sv", "sv_SE"}, {"th", "th_TH"}, {"tr", "tr_TR"},
    {"ua", "en_US"}, {"uk", "uk_UA"}, {"wa", "en_US"}, {"zh", "zh_CN"},
    {"catalan", "ca_ES"}, {"croatian", "hr_HR"}, {"czech", "cs_CZ"}, {"danish", "da_DK"},
    {"dansk", "da_DK"}, {"deutsch", "de_DE"}, {"dutch", "nl_NL"}, {"finnish", "fi_FI"},
    {"fran\xe7" "ais", "fr_FR"}, {"french", "fr_FR"}, {"german", "de_DE"}, {"greek", "el_GR"},
    {"hebrew", "iw_IL"}, {"hrvatski", "hr_HR"}, {"hungarian", "hu_HU"},
    {"icelandic", "is_IS"}, {"italian", "it_IT"}, {"japanese", "ja_JP"},
    {"norwegian", "no_NO"}, {"polish", "pl_PL"}, {"portuguese", "pt_PT"},
    {"romanian", "ro_RO"}, {"russian", "ru_RU"}, {"slovak", "sk_SK"}, {"slovene", "sl_SI"},
    {"slovenian", "sl_SI"}, {"spanish", "es_ES"}, {"swedish", "sv_SE"},
    {"turkish", "tr_TR"},
    {"", ""},
};

const AliasPair languageCodes[] = {
    {"C", "en"}, {"POSIX", "en"},
    {"ar", "ar"}, {"be", "be"}, {"bg", "bg"}, {"br", "br"}, {"ca", "ca"}, {"cs", "cs"},
    {"cz", "cs"}, {"da", "da"}, {"de", "de"}, {"el", "el"}, {"en", "en"}, {"eo", "eo"},
    {"es", "es"}, {"et", "et"}, {"eu", "eu"}, {"fi", "fi"}, {"fo", "fo"}, {"fr", "fr"},
    {"ga", "ga"}, {"gl", "gl"}, {"hi", "hi"}, {"he", "iw"}, {"hr", "hr"}, {"hs", "en"},
    {"hu", "hu"}, {"id", "in"}, {"in", "in"}, {"is", "is"}, {"it", "it"}, {"iw", "iw"},
    {"ja", "ja"}, {"kl", "kl"}, {"ko", "ko"}, {"lt", "lt"}, {"lv", "lv"}, {"mk", "mk"},
    {"nl", "nl"}, {"no", "no"}, {"nr", "nr"}, {"pl", "pl"}, {"pt", "pt"}, {"ro", "ro"},
    {"ru", "ru"}, {"se", "en"}, {"sh", "sh"}, {"sk", "sk"}, {"sl", "sl"}, {"sq", "sq"},
    {"sr", "sr"}, {"su", "fi"}, {"sv", "sv"}, {"th", "th"}, {"tr", "tr"}, {"ua", "en"},
    {"uk", "uk"}, {"wa", "en"}, {"zh", "zh"},
    {"catalan", "ca"}, {"croatian", "hr"}, {"czech", "cs"}, {"danish", "da"},
    {"dansk", "da"}, {"deutsch", "de"}, {"dutch", "nl"}, {"finnish", "fi"},
    {"fran\xe7" "ais", "fr"}, {"french", "fr"}, {"german", "de"}, {"greek", "el"},
    {"hebrew", "iw"}, {"hrvatski", "hr"}, {"hungarian", "hu"}, {"icelandic", "is"},
    {"italian", "it"}, {"japanese", "ja"}, {"norwegian", "no"}, {"polish", "pl"},
    {"portuguese", "pt"}, {"romanian", "ro"}, {"russian", "ru"}, {"slovak", "sk"},
    {"slovene", "sl"}, {"slovenian", "sl"}, {"spanish", "es"}, {"swedish", "sv"},
    {"turkish", "tr"},
    {"", ""},
};

// Portuguese has no row: only the Brazilian locale names reach a Portuguese
// text, and they are recognised before these tables are consulted.
const LanguageIndexRow languageIndexes[] = {
    {"en", lang::English}, {"ru", lang::Russian}, {"fr", lang::French},
    {"de", lang::German}, {"ja", lang::Japanese}, {"pl", lang::Polish},
    {"es", lang::Spanish}, {"it", lang::Italian},
    {"", 0},
};
// clang-format on

void selectLanguage(int index) {
    // From here on conversions and case folding follow the user's locale.
    std::setlocale(LC_CTYPE, "");

    if (index == lang::FromLocale) {
        index = languageFromLocale();
    }
    // Leave the previous choice whole when the index is bad, so that index
    // and base never disagree.
    if (index < lang::English || index > lang::BrazilianPortuguese) {
        throw AssertionFailedError(BadLanguageIndex);
    }
    const LanguageInfo& info = languages[index - lang::English];
    languageIndex = index;
    languageBase = info.base;
    if (info.probe == 0) {
        return;
    }
    // A language whose sample text the locale's encoding cannot carry would
    // turn every message into an error; English always fits.
    const std::wstring probe = loadMessage(info.probe);
    if (!canShowText(probe.c_str())) {
        languageIndex = lang::English;
        languageBase = EnglishBase;
    }
}

int currentLanguageBase() {
    if (languageBase == 0) {
        selectLanguage(lang::FromLocale);
    }
    return languageBase;
}

int currentLanguageIndex() {
    return languageIndex;
}

int languageFromLocale() {
    return languageFromLocaleName(std::setlocale(LC_CTYPE, ""));
}

int languageFromLocaleName(const char* name) {
    if (name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) {
        name = "en_US";
    }
    std::string buffer(name, strnlen(name, LocaleNameBuffer - 1));

    // Drop the codeset (de_DE.UTF-8), or failing that the modifier
    // (es_ES@euro).
    std::size_t cut = buffer.find('.');
    if (cut == std::string::npos) {
        cut = buffer.find('@');
    }
    if (cut != std::string::npos) {
        buffer.resize(cut);
    }

    // Brazilian Portuguese has no language code of its own in the tables, so
    // the territory decides; the usual upper-case form counts too.
    if (buffer == "pt_br" || buffer == "pt_BR") {
        return lang::BrazilianPortuguese;
    }

    const char* value = nullptr;
    if (lookupAlias(localeAliases, buffer, value)) {
        buffer = value;
    }
    cut = buffer.find('_');
    if (cut != std::string::npos) {
        buffer.resize(cut);
    }

    const char* code = "en";
    lookupAlias(languageCodes, buffer, code);
    for (const LanguageIndexRow* row = languageIndexes; row->code[0] != '\0'; ++row) {
        if (std::strcmp(row->code, code) == 0) {
            return row->index;
        }
    }
    return lang::English;
}

bool lookupAlias(const AliasPair* table, std::string_view key, const char*& value) {
    for (const AliasPair* pair = table; pair->key[0] != '\0'; ++pair) {
        if (key == pair->key) {
            value = pair->value;
            return true;
        }
    }
    return false;
}

bool canShowText(const wchar_t* text) {
    if (text == nullptr || *text == L'\0') {
        return true;
    }
    try {
        toNative(text);
        return true;
    } catch (const FatalError&) {
        return false;
    }
}

LanguageState saveLanguageState() {
    return {languageIndex, languageBase};
}

void restoreLanguageState(const LanguageState& state) {
    languageIndex = state.index;
    languageBase = state.base;
}

}  // namespace uninstall
