// SPDX-License-Identifier: MIT
#include "util/unix/messages_md.h"

#include <wchar.h>
#include <climits>
#include <cstdio>

#include <cwchar>
#include <string>

#include "util/assertions.h"
#include "util/exception.h"
#include "util/ui.h"

namespace uninstall {

namespace {

constexpr const AssertionSite& kUnknownMessageKind = assertion::UnknownMessageKind;

constexpr wchar_t kLineFeed = L'\n';

// Prints a line feed and flushes, so that whatever follows a dialogue cut
// short by the end of input starts on a line of its own.
void endDialogue() {
    std::printf("\n");
    std::fflush(stdout);
}

// Live BufferedMessages guards.
int bufferedDepth = 0;

}  // namespace

BufferedMessages::BufferedMessages() {
    ++bufferedDepth;
}

BufferedMessages::~BufferedMessages() {
    if (--bufferedDepth == 0) {
        std::fflush(stdout);
    }
}

void showMessage(int kind, std::string_view text) {
    int caption = 0;
    switch (kind) {
        case Information:
            break;
        case Question:
            caption = msg::CaptionQuestion;
            break;
        case Warning:
            caption = msg::CaptionWarning;
            break;
        case SevereError:
            caption = msg::CaptionSevereError;
            break;
        default:
            throw AssertionFailedError(kUnknownMessageKind);
    }
    // The text is an argument, never a format, so a '%' in a path prints as
    // it stands; "%.*s" also keeps to the view's length.
    const int length = static_cast<int>(text.size());
    if (caption != 0) {
        const std::string prefix = formatMessageDisplay(caption);
        std::printf("%s: %.*s\n", prefix.c_str(), length, text.data());
    } else {
        std::printf("%.*s\n", length, text.data());
    }
    if (bufferedDepth == 0) {
        std::fflush(stdout);
    }
}

InputLine askLine(std::wstring_view prompt) {
    const std::string shown = toNativeLenient(prompt);
    std::printf("%s: ", shown.c_str());
    // The user must see the whole prompt before we wait for the answer.
    std::fflush(stdout);

    InputLine line;
    line.text.reserve(100);
    for (;;) {
        const std::wint_t c = std::getwchar();
        if (c == WEOF) {
            // End of file, a read error, or bytes the locale cannot decode:
            // glibc keeps answering WEOF for the latter, so waiting for a
            // line feed would loop forever.
            endDialogue();
            line.status = LineStatus::EndOfInput;
            line.text.clear();
            return line;
        }
        if (static_cast<wchar_t>(c) == kLineFeed) {
            break;
        }
        // Past the limit the line is read to its end but no longer kept: it
        // is already longer than any answer word, so it stays an answer that
        // matches none, however long it goes on.
        if (line.text.size() <= kMaxAnswerLength) {
            line.text.push_back(static_cast<wchar_t>(c));
        }
    }
    line.status = line.text.empty() ? LineStatus::Empty : LineStatus::Text;
    return line;
}

std::optional<int> askChoice(std::wstring_view prompt, std::wstring_view yesWord,
                             std::wstring_view noWord) {
    const std::wstring yes(yesWord);
    const std::wstring no(noWord);
    for (;;) {
        const InputLine line = askLine(prompt);
        switch (line.status) {
            case LineStatus::EndOfInput:
                return std::nullopt;
            case LineStatus::Empty:
                continue;
            case LineStatus::Text:
                break;
        }
        // Whole-line comparison: a blank or a carriage return makes it a
        // different word, and so does an abbreviation.
        if (::wcscasecmp(line.text.c_str(), yes.c_str()) == 0) {
            return Yes;
        }
        if (::wcscasecmp(line.text.c_str(), no.c_str()) == 0) {
            return No;
        }
    }
}

std::wstring displayable(std::wstring_view text, bool keepLineFeeds) {
    std::wstring out(text);
    for (wchar_t& c : out) {
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        if (control && !(keepLineFeeds && c == kLineFeed)) {
            c = L'?';
        }
    }
    return out;
}

std::wstring fromNativeLenient(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    std::mbstate_t state{};
    std::size_t i = 0;
    while (i < text.size()) {
        wchar_t c;
        const std::size_t n = std::mbrtowc(&c, text.data() + i, text.size() - i, &state);
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
            // Skip one byte and start afresh: the rest may decode again.
            out.push_back(L'?');
            state = std::mbstate_t{};
            ++i;
            continue;
        }
        if (n == 0) {
            break;
        }
        out.push_back(c);
        i += n;
    }
    return out;
}

std::wstring shownFileName(std::string_view nativeName) {
    try {
        return pathFromNative(nativeName);
    } catch (const Exception&) {
        std::wstring out;
        for (const unsigned char c : nativeName) {
            out.push_back(c < 0x80 ? static_cast<wchar_t>(c) : L'?');
        }
        return out;
    }
}

namespace {

// Converts wide text for display by hand, so that the last resort does not
// depend on anything that could throw: every character the locale cannot
// encode becomes '?'.
std::string convertForFallback(std::wstring_view text) noexcept {
    std::string out;
    try {
        char buffer[MB_LEN_MAX];
        std::mbstate_t state{};
        for (wchar_t c : text) {
            std::size_t n = std::wcrtomb(buffer, c, &state);
            if (n == static_cast<std::size_t>(-1)) {
                state = std::mbstate_t{};
                out.push_back('?');
            } else {
                out.append(buffer, n);
            }
        }
    } catch (...) {
        // Out of memory: print what was converted.
    }
    return out;
}

}  // namespace

void printPlainLine(std::wstring_view text) noexcept {
    std::printf("%s\n", convertForFallback(text).c_str());
    std::fflush(stdout);
}

}  // namespace uninstall
