// SPDX-License-Identifier: MIT
#include "util/exception.h"

#include "util/messages.h"
#include "util/unix/xstring_md.h"

namespace uninstall {

Exception::Exception(const wchar_t* text) {
    if (text != nullptr) {
        // An empty string still engages the optional, so getMessage() returns null only for a null
        // text, and appendReason() then starts with a newline.
        message.emplace(text);
    }
}

void Exception::appendReason(std::wstring_view reason) {
    if (message) {
        message->push_back(L'\n');
        message->append(reason);
    } else {
        message.emplace(reason);
    }
}

void Exception::setMessageV(int id, std::span<const FormatArg> args) {
    // Replaces the whole text, including reasons already appended, so appendReason() must come
    // after this call.
    message = formatMessageV(id, args);
}

AssertionFailedError::AssertionFailedError(const char* module, unsigned code) {
    std::wstring file = fromNative(module);
    setMessage(msg::Assertion, file, code);
}

}  // namespace uninstall
