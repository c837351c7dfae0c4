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
constexpr int OutOfMemory = 51;             // language probe; users see 920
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
constexpr int ConfirmRemoval = 747;       // the question, with the product name
constexpr int RemovalComplete = 748;      // the closing message, with the product name
constexpr int Usage = 749;                // --help text
constexpr int UntrustedPath = 750;        // root refuses a path other users can change
constexpr int RemovalInterrupted = 751;   // a signal stopped the removal: items left
constexpr int FirstRemainingEntry = 760;  // reason: a directory not empty, its first entry
constexpr int MountPointKept = 761;       // reason: a recursive item that is a mount point
constexpr int MountUnknownKept = 762;     // reason: no telling whether it is a mount point
constexpr int UntrustedWay = 763;         // reason: the way leads over ground others change
constexpr int CannotReturn = 764;         // the start directory cannot be made current
constexpr int RemovalInProgress = 780;    // another run of this product holds the log's lock
constexpr int HookExited = 781;           // the hook ended the process, with its exit code
constexpr int HookCrashed = 782;          // the hook crashed, with the signal
constexpr int HookThrew = 783;            // the hook let an exception out
constexpr int HookForked = 784;           // the hook forked the process
constexpr int UnknownOption = 800;        // "Unknown option '%s'. Try 'uninstall --help'."
constexpr int OutputFailed = 801;         // --help/--version could not be written: the reason
// Why a log is corrupt, the line after 261; each begins with the line number.
constexpr int LogNotUtf32 = 802;
constexpr int LogByteOrderMark = 803;
constexpr int LogCarriageReturn = 804;
constexpr int LogNoSignature = 805;       // the expected signature
constexpr int LogUnknownSignature = 806;  // the line found, the expected signature
constexpr int LogLineCut = 807;           // the text ends inside the line
constexpr int LogLanguageNotNumber = 808;
constexpr int LogLanguageRange = 809;  // the code, the lowest and highest valid codes
constexpr int LogCountNotNumber = 810;
constexpr int LogTooFewItems = 812;  // the count's line number, the count
constexpr int LogEmptyLine = 814;
constexpr int LogNoSpace = 815;
constexpr int LogUnknownKeyword = 816;  // the keyword
constexpr int LogEmptyPath = 817;
constexpr int InvalidPath = 830;  // "Invalid localized string: %s", naming the path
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
constexpr int NameAmbiguous = 850;     // the name exists in UTF-8 and in the locale's bytes
constexpr int NotWritable = 870;       // the report's reason for an unwritable item
constexpr int ReportNeedsMode = 871;   // --report without -batch, --dry-run or --verify
constexpr int ReportNeedsFile = 872;   // --report without a file name
constexpr int ReportNotWritten = 873;  // the report's path, the system's reason
constexpr int ReportNotFile = 900;     // reason of 873: a device, socket or directory
constexpr int ReportIsLink = 901;      // reason of 873: a symbolic link, not followed
constexpr int ReportNoReader = 902;    // reason of 873: a FIFO that no process reads
constexpr int HookNotJudged = 903;     // the library loaded is not the one checked
constexpr int OutOfMemoryShown = 920;  // the out-of-memory error as users see it
constexpr int NotRegularFile = 921;    // reason for 102: a FIFO, a device, a socket
constexpr int FileShrank = 922;        // reason for 102: the file ended before its size

// What a removal keeps on purpose, and a log that describes another place.
constexpr int KeptItem = 940;           // an item kept, its path; the reason on the next line
constexpr int HoldsUnlisted = 941;      // reason: a directory holds an entry the log does not list
constexpr int HoldsKept = 942;          // reason: a directory holds an entry that is kept
constexpr int KeptForRetry = 943;       // reason: the log or the uninstaller, after a failure
constexpr int WouldKeep = 944;          // dry run: an item the removal will keep, its path
constexpr int OtherInstallation = 945;  // the installation's directory, the log's own entry

// The content record: what differs from the installation, and why a record
// is not used.
constexpr int ChangedSince = 950;          // reason: another content or link target
constexpr int ConfigChangedSince = 951;    // reason: the same, of a configuration file
constexpr int ReplacedSince = 952;         // reason: another type of file stands there
constexpr int NotComparable = 953;         // reason: it cannot be examined; the system's reason
constexpr int MissingSince = 954;          // reason (--verify): nothing stands there
constexpr int Differs = 955;               // --verify: an item that differs, its path
constexpr int NothingDiffers = 956;        // --verify: every item matches
constexpr int ItemsDiffer = 957;           // --verify: how many items differ
constexpr int NoRecord = 958;              // --verify: the record's path
constexpr int RecordNotUsed = 959;         // the record's path, then why on the next line
constexpr int RecordUntrusted = 960;       // reason of 959: others can change it
constexpr int RecordLineMalformed = 961;   // reason of 959: the line's number
constexpr int RecordDoesNotMatch = 962;    // reason of 959: the line's number
constexpr int RecordNotFile = 963;         // reason of 959: a directory, a FIFO, a link
constexpr int RecordUnknownVersion = 964;  // reason of 959: no signature of this version
constexpr int ChangedNotKept = 965;        // after 959 in a removal: changed files go
// A hook that is a script (an executable file beginning with "#!"), each
// with the script's name as the log gives it.
constexpr int ScriptFailed = 970;       // the script's exit status, when not 0
constexpr int ScriptKilled = 971;       // the signal that ended the script
constexpr int ScriptNotStarted = 972;   // the system's reason on the next line
constexpr int ScriptLeftProcess = 973;  // a process it started was still there, and ended
constexpr int ScriptNotJudged = 974;    // the file at its path is not the one checked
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

// The system's words for the error number `error` (strerror), in the
// language of the user's environment where the C library has them: its
// LC_MESSAGES (and LC_CTYPE) are used for these texts only, the rest of
// the program keeps its own catalogue and the C locale's messages.
std::wstring systemReason(int error);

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
