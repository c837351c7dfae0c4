// SPDX-License-Identifier: MIT
// The built-in message catalogue and the formatting operations on top of it.
//
// Code names a message by its relative id; the catalogue adds the base of the
// current language (see language.h) and answers in that language. Lookup is a
// scan of messageCatalogue in table order; the first record with the absolute
// id wins. A missing message raises FatalError "Message %d not found (error
// %d)" (relative id, language base), a fixed English text.
#pragma once

#include <span>
#include <string>

#include "util/xstring.h"

namespace uninstall {

// Relative ids of the messages the program uses.
namespace msg {
constexpr int OutOfMemory = 51;             // language probe, never shown
constexpr int Assertion = 52;               // "ASSERT: file %s, line %d"
constexpr int ThreadFailed = 53;            // "Fatal error: unable to create thread (error %d:%d)"
constexpr int InvalidString = 55;           // "Invalid localized string"
constexpr int AccentProbe = 58;             // language probe for Spanish and Italian
constexpr int CannotWrite = 60;             // report: files that cannot be written
constexpr int CannotDelete = 62;            // report: files that cannot be deleted
constexpr int StillRunning = 64;            // report: executables still running
constexpr int CannotLoadLibrary = 86;       // "Cannot load library '%s'"
constexpr int NoHookEntry = 91;             // "Cannot find 'PreUninstall' dll entry in '%s'"
constexpr int HookFailed = 92;              // "'PreUninstall' call from '%s' failed - exit code %u"
constexpr int CannotReadFile = 102;         // "Unable to read file %s"
constexpr int NoCurrentDirectory = 105;     // "Unable to detect current directory"
constexpr int LogCorrupted = 261;           // "Installation log file %s corrupted"
constexpr int CannotDeleteFile = 265;       // "Unable to delete file %s\r\n"
constexpr int CannotDeleteDirectory = 266;  // "Unable to delete directory %s\r\n"
constexpr int CaptionQuestion = 402;
constexpr int CaptionWarning = 403;
constexpr int CaptionSevereError = 404;
constexpr int YesWord = 741;
constexpr int NoWord = 742;
constexpr int ConfirmRemoval = 747;      // the question, with the product name
constexpr int RemovalComplete = 748;     // the closing message, with the product name
constexpr int Usage = 749;               // --help text
constexpr int UntrustedPath = 750;       // root refuses a path other users can change
constexpr int RemovalInterrupted = 751;  // a signal stopped the removal: items left
constexpr int InvalidPath = 830;         // "Invalid localized string: %s", naming the path
// Lines of the reports 62 and 64: the path, then why it blocks.
constexpr int RunByProcess = 831;     // path, process id, process name
constexpr int MappedByProcess = 832;  // path, process id, process name
constexpr int OpenInProcess = 833;    // path, process id, process name
constexpr int ItemImmutable = 834;
constexpr int ItemAppendOnly = 835;
constexpr int DirectoryLocked = 836;  // the directory is immutable or append-only
constexpr int ReadOnlyFileSystem = 837;
constexpr int DirectoryForbids = 838;  // no write and search permission on it
constexpr int StickyDirectory = 839;   // sticky, and neither it nor the item is ours
constexpr int KindNotRemovable = 840;  // path, item keyword
constexpr int NameNotConvertible = 841;
constexpr int HookLibraryMissing = 842;
constexpr int NothingInstalled = 843;  // none of the logged items exists
}  // namespace msg

struct MessageEntry {
    int id;               // absolute: language base + relative id; negative ends the table
    const wchar_t* text;  // null in the terminating record
};

// The catalogue, ended by a record with id -1. Constant data.
extern const MessageEntry messageCatalogue[];

// A copy of message `id` in the current language. Throws FatalError when the
// catalogue lacks it.
std::wstring loadMessage(int id);

// Message `id` filled with `args` (formatWide conventions).
std::wstring formatMessageV(int id, std::span<const FormatArg> args);

template <class... Args>
std::wstring formatMessage(int id, const Args&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
    return formatMessageV(id, std::span<const FormatArg>(list, sizeof...(Args)));
}

// formatMessage converted to the locale's encoding; throws FatalError 55 when
// it cannot be converted.
template <class... Args>
std::string formatMessageNative(int id, const Args&... args);

}  // namespace uninstall

#include "util/unix/xstring_md.h"

namespace uninstall {
template <class... Args>
std::string formatMessageNative(int id, const Args&... args) {
    return toNative(formatMessage(id, args...));
}
}  // namespace uninstall
