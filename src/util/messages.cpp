// SPDX-License-Identifier: MIT
#include "util/messages.h"

#include <locale.h>
#include <string.h>

#include "util/exception.h"
#include "util/language.h"
#include "util/unix/messages_md.h"

#if defined(__SANITIZE_ADDRESS__)
// glibc keeps the names of a locale that newlocale() loaded for the rest of
// the process, one small block that freelocale() leaves; the leak checker of
// the sanitizer builds would report it at every exit.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:__argz_add_sep\n";
}
// ... and without the list of suppressions used, which would end up in the
// program's standard error, where the tests compare every byte.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
#endif

namespace uninstall {

std::wstring loadMessage(int id) {
    const int base = currentLanguageBase();
    const int absolute = base + id;
    for (const MessageEntry* entry = messageCatalogue; entry->id >= 0; ++entry) {
        if (entry->id == absolute) {
            return entry->text;
        }
    }
    throw FatalError(formatWide(L"Message %d not found (error %d)", id, base));
}

std::wstring formatMessageV(int id, std::span<const FormatArg> args) {
    return formatWideV(loadMessage(id), args);
}

namespace {

// The environment's message locale, loaded once: a removal that fails on
// many items asks many times. The C locale when the environment names none
// that is installed.
class UserMessages {
  public:
    UserMessages() : locale(::newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, "", locale_t{})) {
        if (locale == locale_t{}) {
            locale = ::newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, "C", locale_t{});
        }
    }
    ~UserMessages() {
        if (locale != locale_t{}) {
            ::freelocale(locale);
        }
    }
    UserMessages(const UserMessages&) = delete;
    UserMessages& operator=(const UserMessages&) = delete;

    std::wstring describe(int error) const {
        const std::string text =
            locale != locale_t{} ? ::strerror_l(error, locale) : ::strerror(error);
        // The text is in the environment's encoding, which is the program's
        // own (LC_CTYPE is taken from the same environment); a stray byte
        // must not turn one error into another.
        return fromNativeLenient(text);
    }

  private:
    locale_t locale;
};

}  // namespace

std::wstring systemReason(int error) {
    static const UserMessages user;
    return user.describe(error);
}

}  // namespace uninstall
