// SPDX-License-Identifier: MIT
// Locale conversion: between wide text and the multibyte encoding of the
// process's LC_CTYPE locale (UTF-8, ISO 8859-1, KOI8-R, ...).
//
// The strict conversions are for anything the system acts on (paths, the hook
// library's name): a character the encoding cannot carry, or bytes it cannot
// decode, raise FatalError 55 "Invalid localized string" and nothing partial
// is returned. The lenient one is for text shown on the console, which must
// never fail a run: each character that cannot be shown becomes '?'.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace uninstall {

// Wide to multibyte. Throws FatalError 55 on an unrepresentable character.
std::string toNative(std::wstring_view text);

// Multibyte to wide. Throws FatalError 55 on an invalid or incomplete
// sequence.
std::wstring fromNative(std::string_view text);

// The strict conversions for file names. Where the locale's character set is
// plain ASCII ("C", "POSIX": cron jobs, "env -i", containers), file names
// are taken as UTF-8, which is what the rest of the system writes them in;
// elsewhere they are the strict conversions above. A failure raises
// FatalError "Invalid localized string: %s" naming the path (its bytes shown
// as the console can).
std::string pathToNative(std::wstring_view path);
std::wstring pathFromNative(std::string_view path);
// pathToNative into `out`, whose memory is kept from one call to the next;
// false where pathToNative would raise.
bool pathToNativeInto(std::wstring_view path, std::string& out);

// Which bytes stand on disk for a name that the install log holds as text.
// The log is written from names in UTF-8; a run under another encoding
// (a single-byte locale, say) would otherwise look for different bytes.
enum class NameForm : std::uint8_t {
    Locale,  // the locale's encoding of the name (pathToNative)
    Utf8,    // its UTF-8 bytes, whatever the locale
};

// `path` written as `form` says. Utf8 fails only on a value that is no
// character (a surrogate, beyond U+10FFFF, NUL); both raise FatalError
// "Invalid localized string: %s" naming the path.
std::string pathToNative(std::wstring_view path, NameForm form);

// The text of a file name read from the disk as `form` says. Utf8 accepts
// only strict UTF-8 (no overlong forms, surrogates or stray bytes), whatever
// the locale; a failure raises FatalError "Invalid localized string: %s".
std::wstring pathFromNative(std::string_view path, NameForm form);

// False where a name's two forms are always the same bytes: under a UTF-8
// locale, and where names are taken as UTF-8 anyway ("C", "POSIX"). Then
// no name needs a second look.
bool nameFormsMayDiffer();

// Wide to multibyte for display: never throws; '?' replaces each character
// the locale's encoding cannot represent.
std::string toNativeLenient(std::wstring_view text);

}  // namespace uninstall
