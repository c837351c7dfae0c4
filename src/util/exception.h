// SPDX-License-Identifier: MIT
// The exception hierarchy. Every failure that cannot be handled where it is
// detected travels as one of these, thrown by value and caught by reference.
// The text is complete, localised in the language current at construction,
// and ready to show; only the driver, main and the rollback thread turn it
// into output.
//
// When building the text itself fails (a catalogue message is missing, the
// format is broken, a file name cannot be converted), the exception raised by
// that failure propagates instead of the one being built.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/xstring.h"

namespace uninstall {

// Where an internal consistency check sits: the module path and a code, both
// stable diagnostic codes shown to users in assertion texts ("line" in the
// text is historical). Every site is listed in util/assertions.h.
struct AssertionSite {
    const char* module;
    unsigned code;
};

class Exception {
  public:
    virtual ~Exception() = default;

    // 1 Error, 2 FatalError, 3 AssertionFailedError.
    virtual int getKind() const = 0;
    // Throws a copy of this object as its own class.
    [[noreturn]] virtual void raise() const = 0;

    // The stored text, or null for an exception built from a null text.
    const wchar_t* getMessage() const { return message ? message->c_str() : nullptr; }

  protected:
    // Puts `reason` on a line of its own after the text: why the failure
    // happened, in the language of the text (or becomes the text when there
    // is none).
    void appendReason(std::wstring_view reason);

    Exception() = default;
    explicit Exception(const wchar_t* text);
    explicit Exception(std::wstring text) : message(std::move(text)) {}

    // Looks up relative message `id` in the current language and formats it.
    void setMessageV(int id, std::span<const FormatArg> args);
    template <class... Args>
    void setMessage(int id, const Args&... args) {
        const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
        setMessageV(id, std::span<const FormatArg>(list, sizeof...(Args)));
    }

  private:
    std::optional<std::wstring> message;
};

// A directory the run needs cannot be reached: the current directory cannot
// be obtained (message 105), or the run cannot return to its own directory
// or to the one it started in (message 764).
class Error : public Exception {
  public:
    template <class... Args>
    explicit Error(int id, const Args&... args) {
        setMessage(id, args...);
    }
    int getKind() const override { return 1; }
    [[noreturn]] void raise() const override { throw *this; }
};

// Unrecoverable run-time failures: unreadable or corrupt log, thread
// creation, hook library, missing message, bad format, unconvertible text.
class FatalError : public Exception {
  public:
    // A ready text, built without the catalogue.
    explicit FatalError(const wchar_t* text) : Exception(text) {}
    explicit FatalError(std::wstring text) : Exception(std::move(text)) {}
    // Catalogue message `id` (relative) with its arguments.
    template <class... Args>
    explicit FatalError(int id, const Args&... args) {
        setMessage(id, args...);
    }
    // The same failure with its cause on the next line, e.g.
    //   throw FatalError(msg::CannotReadFile, path).because(reason);
    // The text a user sees then says what failed and why.
    FatalError& because(std::wstring_view reason) {
        appendReason(reason);
        return *this;
    }
    int getKind() const override { return 2; }
    [[noreturn]] void raise() const override { throw *this; }
};

// A violated internal assumption: "ASSERT: file %s, line %d" (message 52).
class AssertionFailedError : public Exception {
  public:
    AssertionFailedError(const char* module, unsigned code);
    explicit AssertionFailedError(const AssertionSite& site)
        : AssertionFailedError(site.module, site.code) {}
    int getKind() const override { return 3; }
    [[noreturn]] void raise() const override { throw *this; }
};

// Throws AssertionFailedError for `site` unless `condition` holds.
inline void check(bool condition, const AssertionSite& site) {
    if (!condition) {
        throw AssertionFailedError(site);
    }
}

}  // namespace uninstall
