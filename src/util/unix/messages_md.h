// SPDX-License-Identifier: MIT
// The console routines: printing one message and asking the user for a word.
//
// Everything goes to standard output through the C library's narrow printf,
// as text in the LC_CTYPE locale's encoding; answers come from standard input
// as wide characters (getwchar), decoded by the same locale. Texts are always
// arguments of fixed formats, never formats themselves, so a '%' in a path is
// printed as it stands.
//
// Console text must never fail a run: whatever is converted here for display
// goes through the lenient conversion ('?' for what the locale cannot show).
// Only paths handed to system calls use the strict one.
//
// End of input (end of file, a read error, or bytes the locale cannot decode,
// which glibc reports as WEOF on every later call too) ends the dialogue: a
// line feed is printed so that later output starts on a line of its own, and
// the caller learns that no answer will ever come.
//
// Used by the console TUI on the main thread and, for showMessage, by the
// rollback thread while the main thread waits for it; never concurrently.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/messages.h"
#include "util/unix/xstring_md.h"

namespace uninstall {

// Prints `text` as a message of `kind` (MessageKind, ui.h): 1 alone on its
// line ("%s\n"); 2, 3, 4 after the caption of message 402, 403 or 404 and ": "
// ("%s: %s\n"). Any other kind raises AssertionFailedError
// ("src/util/unix/messages_md", code 295) before anything is printed. `text`
// is in the locale's encoding. Flushes standard output.
void showMessage(int kind, std::string_view text);

// While one of these exists, showMessage does not flush: standard output
// keeps the C library's buffering (each line at once on a terminal, full
// buffers into a pipe or file), and it is flushed when the guard ends. For
// long listings, where a flush per line is a write() per line. Main thread
// only, and only while no other thread prints.
class BufferedMessages {
  public:
    BufferedMessages();
    ~BufferedMessages();
    BufferedMessages(const BufferedMessages&) = delete;
    BufferedMessages& operator=(const BufferedMessages&) = delete;
};

// What askLine read.
enum class LineStatus {
    Text,        // a line with at least one character; the line feed is dropped
    Empty,       // an empty line (only a line feed)
    EndOfInput,  // standard input ended or failed; nothing more will come
};

struct InputLine {
    LineStatus status = LineStatus::EndOfInput;
    std::wstring text;  // the line without its line feed when status is Text
};

// Characters of an answer line that askLine keeps.
constexpr std::size_t kMaxAnswerLength = 4096;

// Prints `prompt` as "%s: " (no line break), flushes standard output, and
// reads one line of wide characters up to and including a line feed. A line
// longer than kMaxAnswerLength is read to its end, but only its first
// kMaxAnswerLength + 1 characters are kept. Any WEOF
// (also after part of a line) gives EndOfInput and prints a line feed; the
// partial line is dropped.
InputLine askLine(std::wstring_view prompt);

// Asks with `prompt` until the whole line equals `yesWord` or `noWord`,
// ignoring case by the locale's rules (yes tested first; no trimming). Empty
// lines and other words ask again, without a message. Returns Yes (5) or
// No (6), or nothing when the input ended before either word came.
std::optional<int> askChoice(std::wstring_view prompt, std::wstring_view yesWord,
                             std::wstring_view noWord);

// Decodes console text in the locale's encoding; bytes that do not decode
// become '?'. Never throws.
std::wstring fromNativeLenient(std::string_view text);

// A name from the file system (or a process's command name) as the console
// shows it: decoded as file names are (pathFromNative); a name that does not
// decode still shows, each byte outside ASCII as '?'. Never throws for the
// conversion.
std::wstring shownFileName(std::string_view nativeName);

// `text` with every control character (C0, DEL and C1) shown as '?', so that
// a path or a name cannot move the cursor, recolour or clear the terminal, or
// fake a line of its own. Line feeds stay when `keepLineFeeds` is set: for
// texts of several lines that this program put together, whose parts from
// outside cannot hold one.
std::wstring displayable(std::wstring_view text, bool keepLineFeeds = false);

// Message `id` filled with `args`, in the locale's encoding for display: '?'
// for every character the locale cannot show. Never throws for the
// conversion (a missing message or a bad format still does).
template <class... Args>
std::string formatMessageDisplay(int id, const Args&... args) {
    return toNativeLenient(formatMessage(id, args...));
}

// Last-resort output for a text that could not be shown through the console
// routines: converted leniently ('?' for what the locale cannot show) and
// printed with printf and a line feed. Never throws.
void printPlainLine(std::wstring_view text) noexcept;

}  // namespace uninstall
