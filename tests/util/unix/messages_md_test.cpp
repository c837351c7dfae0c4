// SPDX-License-Identifier: MIT
#include "util/unix/messages_md.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "toolkit.h"
#include "util/exception.h"
#include "util/language.h"
#include "util/ui.h"

namespace uninstall {
namespace {

using test::ChildResult;
using test::kChildException;
using test::runWithConsole;

// Inside a child only: the parent's locale is never touched.
void useLocale(const char* name) {
    // LC_ALL outranks LANG and the other LC_ variables, so the settings of the machine running the
    // tests have no say.
    setenv("LC_ALL", name, 1);
    selectLanguage(lang::English);
}

// Shows a line as "<status:text>": the brackets make an empty text visible, as in "<2:>". %ls
// converts through the current locale, so the locale must be chosen first.
int lineResult(const InputLine& line) {
    std::printf("<%d:%ls>", static_cast<int>(line.status), line.text.c_str());
    return 0;
}

TEST(ShowMessageTest, PrintsCaptionByKind) {
    struct {
        int kind;
        const char* expected;
    } cases[] = {
        {Information, "All gone\n"},
        {Question, "Question: All gone\n"},
        {Warning, "Warning: All gone\n"},
        {SevereError, "Severe error: All gone\n"},
    };
    for (const auto& c : cases) {
        // What the callback returns comes back as r.status, and what it prints as r.output.
        ChildResult r = runWithConsole("", [&] {
            useLocale("en_US.UTF-8");
            showMessage(c.kind, "All gone");
            return 0;
        });
        EXPECT_EQ(r.status, 0) << c.kind;
        EXPECT_EQ(r.output, c.expected) << c.kind;
    }
}

TEST(ShowMessageTest, UnknownKindIsAnAssertionBeforeAnyOutput) {
    for (int kind : {0, 5, -1}) {
        ChildResult r = runWithConsole("", [&] {
            useLocale("en_US.UTF-8");
            showMessage(kind, "text");
            return 0;
        });
        EXPECT_EQ(r.status, kChildException) << kind;
        // The message is compared whole, so nothing can have been printed before the exception.
        // The number 295 is part of that text: if the assertion reports another line, this string
        // must change with it.
        EXPECT_EQ(r.output, "EXCEPTION: ASSERT: file src/util/unix/messages_md, line 295") << kind;
    }
}

TEST(ShowMessageTest, PercentSignsArePrintedAsTheyStand) {
    ChildResult r = runWithConsole("", [] {
        useLocale("en_US.UTF-8");
        // Used as a printf format, this text would make %s and %d read arguments that do not exist
        // and %n write through one.
        showMessage(SevereError, "/tmp/100%/app %s %d %n");
        return 0;
    });
    EXPECT_EQ(r.output, "Severe error: /tmp/100%/app %s %d %n\n");
}

TEST(AskLineTest, ReadsLinesOfEveryLength) {
    const std::wstring longAnswer(250, L'x');
    // A line far beyond any answer keeps only what shows it matches none.
    const std::wstring overlong(kMaxAnswerLength + 1, L'y');
    // "rest" after the first line feed must stay unread. A carriage return and blanks are kept as
    // text, and the five bytes of the accented word decode to three characters. The line of 1 <<
    // 20 characters comes back cut to kMaxAnswerLength + 1.
    struct {
        std::string input;
        LineStatus status;
        std::wstring text;
    } cases[] = {
        {"yes\n", LineStatus::Text, L"yes"},
        {"\n", LineStatus::Empty, L""},
        {" yes \r\n", LineStatus::Text, L" yes \r"},
        {std::string(250, 'x') + "\nrest\n", LineStatus::Text, longAnswer},
        {"\xc3\xa9t\xc3\xa9\n", LineStatus::Text, L"\u00e9t\u00e9"},
        {std::string(1 << 20, 'y') + "\nrest\n", LineStatus::Text, overlong},
    };
    for (const auto& c : cases) {
        ChildResult r = runWithConsole(c.input, [&] {
            useLocale("en_US.UTF-8");
            const InputLine got = askLine(L"Name");
            // Report through the exit status and the output.
            std::printf("|%d|%zu|", static_cast<int>(got.status), got.text.size());
            // The text itself is compared here in the child; only its length is printed. For "yes"
            // the output ends in "|3|", and a wrong text of the right length still shows as exit
            // status 1.
            return got.text == c.text ? 0 : 1;
        });
        EXPECT_EQ(r.status, 0) << c.input;
        EXPECT_EQ(r.output, "Name: |" + std::to_string(static_cast<int>(c.status)) + "|" +
                                std::to_string(c.text.size()) + "|")
            << c.input;
    }
}

TEST(AskLineTest, EveryEndOfInputEndsTheLineWithALineFeed) {
    struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"empty input", ""},
        {"partial line", "ye"},
        {"undecodable bytes", "\xff\xfe\n"},
        {"undecodable after text", "ye\x80s\n"},
    };
    for (const auto& c : cases) {
        ChildResult r = runWithConsole(c.input, [] {
            useLocale("en_US.UTF-8");
            return lineResult(askLine(L"Name"));
        });
        EXPECT_EQ(r.status, 0) << c.name;
        // "ye" without a line feed is dropped rather than returned as an answer, and undecodable
        // bytes count as end of input even when more follows. The line feed after the prompt comes
        // from askLine, since the input supplied none.
        EXPECT_EQ(r.output, "Name: \n<2:>") << c.name;
    }
}

TEST(AskChoiceTest, AsksUntilOneWordComes) {
    struct {
        std::string input;
        int answer;  // 0: end of input
        // Every line that matches no word costs one more prompt: "oui", an empty line and "no"
        // make three. "maybe" makes two, the second of which meets the end of input. Blanks and a
        // carriage return are not trimmed, so " yes" is no match.
        int prompts;
    } cases[] = {
        {"yes\n", Yes, 1},
        {"YES\n", Yes, 1},
        {"Yes\n", Yes, 1},
        {"no\n", No, 1},
        {"NO\n", No, 1},
        {"y\nyes\n", Yes, 2},
        {" yes\nno\n", No, 2},
        {"yes \nno\n", No, 2},
        {"oui\n\nno\n", No, 3},
        {"\n\n\nyes\n", Yes, 4},
        {"yes\r\nno\n", No, 2},
        {"maybe\n", 0, 2},
        // An overlong line is an answer that matches no word.
        {"yes" + std::string(1 << 20, ' ') + "\nno\n", No, 2},
        {"", 0, 1},
    };
    for (const auto& c : cases) {
        ChildResult r = runWithConsole(c.input, [] {
            useLocale("en_US.UTF-8");
            // The answer travels as the exit status; 0 can stand for end of input only as long as
            // Yes and No are not 0.
            return askChoice(L"Go on (yes/no)?", L"yes", L"no").value_or(0);
        });
        EXPECT_EQ(r.status, c.answer) << c.input;
        std::string expected;
        for (int i = 0; i < c.prompts; ++i) {
            expected += "Go on (yes/no)?: ";
        }
        if (c.answer == 0) {
            expected += "\n";
        }
        EXPECT_EQ(r.output, expected) << c.input;
    }
}

TEST(AskChoiceTest, FoldsCaseByTheLocale) {
    // The literal is split because B and E are hex digits and would otherwise be read as part of
    // the \x9c escape.
    ChildResult r = runWithConsole(
        "\xc3\x9c"
        "BER\n",
        [] {
            useLocale("de_DE.UTF-8");
            return askChoice(L"?", L"\u00fcber", L"unter").value_or(0);
        });
    EXPECT_EQ(r.status, Yes);
}

TEST(ConsoleTextTest, DisplayConversionNeverFails) {
    ChildResult r = runWithConsole("", [] {
        setenv("LC_ALL", "C", 1);
        selectLanguage(lang::English);
        const std::string text = formatMessageDisplay(msg::RemovalComplete, L"Caf\u00e9 Pro");
        showMessage(Information, text);
        std::printf("%s\n", toNativeLenient(L"\u65e5\u672c").c_str());
        return 0;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output,
              "All components of Caf? Pro were successfully removed from your computer.\n??\n");
}

TEST(ConsoleTextTest, LenientDecodingReplacesBadBytes) {
    ChildResult r = runWithConsole("", [] {
        useLocale("en_US.UTF-8");
        // A lone \xc3 is the start of a sequence that never ends, and it too gives one question
        // mark.
        const bool ok = fromNativeLenient(
                            "a\xff"
                            "b\xc3\xa9") == L"a?b\u00e9" &&
                        fromNativeLenient("\xc3") == L"?" && fromNativeLenient("") == L"";
        return ok ? 0 : 1;
    });
    EXPECT_EQ(r.status, 0);
}

TEST(ConsoleTextTest, DisplayableShowsControlCharactersAsQuestionMarks) {
    struct {
        // A std::wstring, so that a case can hold a null character: its length is given
        // explicitly, as a plain literal would end there.
        std::wstring text;
        // Spares line feeds only: with it set, the carriage return in "two\\nlines\\r" is still
        // replaced.
        bool keepLineFeeds;
        std::wstring shown;
    } cases[] = {
        {L"plain/path \u00e9\u20ac", false, L"plain/path \u00e9\u20ac"},
        {L"a\tb\rc\x1b[0m", false, L"a?b?c?[0m"},
        {std::wstring(L"\0x", 2), false, L"?x"},
        {L"\x7f\x80\x9b\x9f\xa0", false, L"????\xa0"},
        {L"two\nlines", false, L"two?lines"},
        {L"two\nlines\r", true, L"two\nlines?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(displayable(c.text, c.keepLineFeeds), c.shown);
    }
}

TEST(PrintPlainLine, ReplacesWhatTheLocaleCannotShow) {
    // This test changes the locale of the test process itself. The name is copied because a later
    // setlocale call may overwrite the string returned.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    const struct {
        const char* locale;
        const wchar_t* text;
        const char* printed;
    } cases[] = {
        {"C", L"Caf\u00e9 Pro", "Caf? Pro\n"},
        {"en_US.UTF-8", L"Caf\u00e9 Pro", "Caf\xc3\xa9 Pro\n"},
        {"C", L"", "\n"},
        {"C", L"100% done", "100% done\n"},
    };
    for (const auto& c : cases) {
        // Checked before the capture starts, so that leaving the test here does not leave stdout
        // captured.
        ASSERT_NE(std::setlocale(LC_CTYPE, c.locale), nullptr) << c.locale;
        ::testing::internal::CaptureStdout();
        printPlainLine(c.text);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed) << c.locale;
    }
    std::setlocale(LC_CTYPE, saved.c_str());
}

}  // namespace
}  // namespace uninstall
