// SPDX-License-Identifier: MIT
// The choice of the message language.
//
// The language is chosen once, early: from the install log's language value,
// or from the name of the LC_CTYPE locale through three alias tables. A choice
// whose sample text the locale's encoding cannot show falls back to English.
// The outcome is the catalogue base every lookup starts from. Process-wide
// state, set on the main thread before any other thread starts.
#pragma once

#include <string_view>

namespace uninstall {

// Language indexes as the install log writes them.
namespace lang {
constexpr int FromLocale = 1;
constexpr int English = 2;
constexpr int Russian = 3;
constexpr int French = 4;
constexpr int German = 5;
constexpr int Japanese = 6;
constexpr int Polish = 7;
constexpr int Spanish = 8;
constexpr int Italian = 9;
constexpr int BrazilianPortuguese = 10;
}  // namespace lang

struct AliasPair {
    const char* key;  // "" ends the table
    const char* value;
};

struct LanguageIndexRow {
    const char* code;  // "" ends the table
    int index;
};

extern const AliasPair localeAliases[];
extern const AliasPair languageCodes[];
extern const LanguageIndexRow languageIndexes[];

// Sets LC_CTYPE from the environment and chooses language `index`
// (1 = from the locale, 2..10). An index outside 1..10 raises an internal
// assertion and leaves the previous choice as it was. Falls back to English when the locale cannot
// show the language.
void selectLanguage(int index);

// The catalogue base of the current language; chooses from the locale first
// when no language has been chosen yet.
int currentLanguageBase();

// The current language index (2..10), or 1 while none is chosen.
int currentLanguageIndex();

// The language index (2..10) that the LC_CTYPE locale's name asks for.
int languageFromLocale();

// The language index (2..10) that locale name `name` asks for; null, "C" and
// "POSIX" ask for English. Only the first 79 bytes of a longer name count.
int languageFromLocaleName(const char* name);

// Looks `key` up in `table` (exact, byte for byte, first match). Returns true
// and stores the value in `value`, or false leaving `value` untouched.
bool lookupAlias(const AliasPair* table, std::string_view key, const char*& value);

// Whether `text` can be shown in the locale's encoding. Null and empty texts
// can. Only the conversion's FatalError is absorbed; anything else passes.
bool canShowText(const wchar_t* text);

// The whole language choice, for code that must put it back exactly as it
// was (tests). {FromLocale, 0} is the state before any choice.
struct LanguageState {
    int index;
    int base;
};
LanguageState saveLanguageState();
void restoreLanguageState(const LanguageState& state);

}  // namespace uninstall
