// SPDX-License-Identifier: MIT
#include "util/messages.h"

#include "util/exception.h"
#include "util/language.h"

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

}  // namespace uninstall
