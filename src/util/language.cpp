// Placeholder: English only until the full language selection lands.
#include "util/language.h"

#include <clocale>

namespace uninstall {

namespace {
int languageBase = 0;
int languageIndex = 1;
}  // namespace

const AliasPair localeAliases[] = {{"", ""}};
const AliasPair languageCodes[] = {{"", ""}};
const LanguageIndexRow languageIndexes[] = {{"", 0}};

void selectLanguage(int) {
    std::setlocale(LC_CTYPE, "");
    languageIndex = 2;
    languageBase = 1000;
}

int currentLanguageBase() {
    if (languageBase == 0) {
        selectLanguage(1);
    }
    return languageBase;
}

int currentLanguageIndex() { return languageIndex; }

int languageFromLocale() { return 2; }

bool lookupAlias(const AliasPair*, std::string_view, const char*&) { return false; }

bool canShowText(const wchar_t*) { return true; }

}  // namespace uninstall
