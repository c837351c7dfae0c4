// SPDX-License-Identifier: MIT
// Saves and restores the process-wide locale and language choice, so that a
// test may switch both freely: all unit tests share one process, and a test
// that leaves German or KOI8-R behind would change what the next one sees.
#pragma once

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include "util/language.h"

namespace uninstall::test {

class LanguageGuard {
  public:
    LanguageGuard() : language(saveLanguageState()) {
        if (const char* value = std::getenv("LC_ALL")) {
            lcAll = value;
        }
        if (const char* name = std::setlocale(LC_CTYPE, nullptr)) {
            ctype = name;
        }
    }
    ~LanguageGuard() {
        if (lcAll) {
            setenv("LC_ALL", lcAll->c_str(), 1);
        } else {
            unsetenv("LC_ALL");
        }
        std::setlocale(LC_CTYPE, ctype.c_str());
        restoreLanguageState(language);
    }
    LanguageGuard(const LanguageGuard&) = delete;
    LanguageGuard& operator=(const LanguageGuard&) = delete;

    // Names `locale` in LC_ALL, where selectLanguage will find it, without
    // touching the C library's locale yet.
    static void setLocaleName(const char* locale) { setenv("LC_ALL", locale, 1); }

    // Names `locale` in LC_ALL and makes it the LC_CTYPE locale now. False
    // when the locale does not exist.
    static bool useLocale(const char* locale) {
        setLocaleName(locale);
        return std::setlocale(LC_CTYPE, "") != nullptr;
    }

    // Forgets any language choice, as at program start.
    static void forgetLanguage() { restoreLanguageState({lang::FromLocale, 0}); }

  private:
    LanguageState language;
    std::optional<std::string> lcAll;
    std::string ctype;
};

}  // namespace uninstall::test
