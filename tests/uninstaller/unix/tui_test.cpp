// SPDX-License-Identifier: MIT
#include "uninstaller/unix/tui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "toolkit.h"
#include "util/exception.h"
#include "util/language.h"

namespace uninstall {
namespace {

using test::ChildResult;
using test::runWithConsole;

// Drives the text console: the yes/no question, messages, problem reports, the flag, and the
// operations that only raise assertions. Tests that look at real output pass a callable to
// runWithConsole, which supplies the input and hands back the output, with the callable's return
// value as status. Answers such as Yes or Cancel are therefore compared with r.status. Each of
// those callables sets its locale and language through this helper before it builds a TUI, while
// tests that bypass the console choose a language directly if they need one.
void useLocale(const char* name, int language = lang::English) {
    setenv("LC_ALL", name, 1);
    selectLanguage(language);
}

// Asks one question on a fresh console. The same English question is used for each language, so
// only the accepted words vary between the tests.
ChildResult ask(const std::string& input, const char* locale = "en_US.UTF-8",
                int language = lang::English) {
    return runWithConsole(input, [=] {
        useLocale(locale, language);
        TUI tui(0);
        return tui.askQuestion(nullptr, "Remove Foo (yes/no)?");
    });
}

// The console adds ": " to the question. Typed lines are not part of the captured output, so
// repeated prompts follow each other directly.
std::string prompts(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "Remove Foo (yes/no)?: ";
    }
    return text;
}

TEST(TUITest, QuestionAcceptsOnlyTheWholeWords) {
    // A line must match a word completely, in upper or lower case; surrounding blanks are not
    // trimmed. Each rejected line costs one more prompt: "y\nyes\n" is answered at the second. The
    // 250-character line counts as a single wrong answer, not as several pieces, so it too leads
    // to two prompts.
    struct {
        std::string input;
        int answer;
        int prompts;
    } cases[] = {
        {"yes\n", Yes, 1},
        {"YES\n", Yes, 1},
        {"Yes\n", Yes, 1},
        {"no\n", No, 1},
        {"NO\n", No, 1},
        {"y\nyes\n", Yes, 2},
        {" yes\nno\n", No, 2},
        {"yes \nyes\n", Yes, 2},
        {"oui\nno\n", No, 2},
        {"\nyes\n", Yes, 2},
        {std::string(250, 'y') + "\nno\n", No, 2},
    };
    for (const auto& c : cases) {
        ChildResult r = ask(c.input);
        EXPECT_EQ(r.status, c.answer) << c.input;
        EXPECT_EQ(r.output, prompts(c.prompts)) << c.input;
    }
}

TEST(TUITest, EndOfInputAnswersNo) {
    // A "yes" without its newline does not count as an answer. "maybe\n" is a complete wrong line,
    // so a second prompt appears before the input ends. The byte 0xE9 followed by a newline is not
    // valid UTF-8; it ends the question with No at the first prompt and is not asked again.
    struct {
        const char* name;
        std::string input;
        int prompts;
    } cases[] = {
        {"empty input", "", 1},
        {"partial line", "yes", 1},
        {"after a wrong word", "maybe\n", 2},
        {"undecodable bytes", "\xe9\n", 1},
    };
    for (const auto& c : cases) {
        ChildResult r = ask(c.input);
        EXPECT_EQ(r.status, No) << c.name;
        // The added newline closes the prompt line, which no typed answer has ended.
        EXPECT_EQ(r.output, prompts(c.prompts) + "\n") << c.name;
    }
}

TEST(TUITest, QuestionUsesTheWordsOfTheLanguage) {
    // The words follow the selected language: in German "yes" and "no" are wrong answers and cost
    // a prompt, while languages whose catalogue keeps the English words reject a native one such
    // as "tak".
    struct {
        const char* locale;
        int language;
        std::string input;
        int answer;
        int prompts;
    } cases[] = {
        {"de_DE.UTF-8", lang::German, "ja\n", Yes, 1},
        {"de_DE.UTF-8", lang::German, "JA\n", Yes, 1},
        {"de_DE.UTF-8", lang::German, "nein\n", No, 1},
        {"de_DE.UTF-8", lang::German, "yes\nnein\n", No, 2},
        {"de_DE.UTF-8", lang::German, "no\nja\n", Yes, 2},
        // These catalogues keep the English words.
        {"ja_JP.UTF-8", lang::Japanese, "yes\n", Yes, 1},
        {"ru_RU.UTF-8", lang::Russian, "NO\n", No, 1},
        {"pl_PL.UTF-8", lang::Polish, "tak\nyes\n", Yes, 2},
    };
    for (const auto& c : cases) {
        ChildResult r = ask(c.input, c.locale, c.language);
        EXPECT_EQ(r.status, c.answer) << c.locale << " " << c.input;
        // Comparing lengths is enough to count the prompts: each is 22 bytes long, so two make 44.
        EXPECT_EQ(r.output.size(), c.prompts * prompts(1).size()) << c.locale << " " << c.input;
    }
}

// Each language's own words, typed in a locale of that language, answer at
// the first prompt.
TEST(TUITest, EveryLanguageTakesItsOwnWords) {
    for (const test::LanguageAnswers& a : test::kAnswers) {
        for (const auto& [word, answer] : {std::pair{a.yes, Yes}, std::pair{a.no, No}}) {
            // The word is turned into UTF-8 bytes because the console reads bytes and decodes them
            // by the locale.
            ChildResult r = ask(test::utf8(word) + "\n", a.locale, a.index);
            EXPECT_EQ(r.status, answer) << a.name;
            EXPECT_EQ(r.output, prompts(1)) << a.name;
        }
    }
}

TEST(TUITest, DisplayMessageShowsTheCaptionOfTheKind) {
    ChildResult r = runWithConsole("", [] {
        useLocale("en_US.UTF-8");
        TUI tui(1);
        // Information is the one kind here that is printed without a caption.
        tui.displayMessage(Information, "All components of Foo were removed.");
        tui.displayMessage(Warning, "Look out");
        tui.displayMessage(SevereError, "Cannot load library 'libhook.so'");
        return 0;
    });
    EXPECT_EQ(r.output,
              "All components of Foo were removed.\n"
              "Warning: Look out\n"
              "Severe error: Cannot load library 'libhook.so'\n");
}

TEST(TUITest, ReportsShowTheListAndCancel) {
    // The '%' must come out unchanged, which shows that paths are not interpreted as part of a
    // format. Each path brings its own newline, so the blank line after the list takes just one
    // more from the message.
    const std::wstring list = L"/opt/foo/bin/app\n/tmp/100%/server\n";
    struct {
        const char* name;
        std::function<int(TUI&)> call;
        const char* expected;
    } cases[] = {
        {"running", [&](TUI& t) { return t.reportRunning(list, L"Foo"); },
         "Severe error: The following executables are still running:\n\n"
         "/opt/foo/bin/app\n/tmp/100%/server\n\n"
         "Please, exit the respective applications and try again.\n"},
        {"undeletable", [&](TUI& t) { return t.reportUnDeletable(list, L"Foo"); },
         "Severe error: Cannot delete the following files:\n\n"
         "/opt/foo/bin/app\n/tmp/100%/server\n\n"
         "Ensure they are not being used by other applications\nand you have the necessary "
         "permissions.\n"},
        {"unwritable", [&](TUI& t) { return t.reportUnWritable(list, L"Foo"); },
         "Severe error: Cannot write the following files:\n\n"
         "/opt/foo/bin/app\n/tmp/100%/server\n\n"
         "Ensure they are not being used by other applications\nand you have the necessary "
         "permissions.\n"},
    };
    for (const auto& c : cases) {
        ChildResult r = runWithConsole("", [&] {
            useLocale("en_US.UTF-8");
            TUI tui(0);
            return c.call(tui);
        });
        // A report offers no choice; it returns Cancel so that the caller gives up the run.
        EXPECT_EQ(r.status, Cancel) << c.name;
        EXPECT_EQ(r.output, c.expected) << c.name;
    }
}

TEST(TUITest, ReportOfUnshowablePathsStillPrints) {
    ChildResult r = runWithConsole("", [] {
        // The "C" locale cannot show the accented letter. It becomes a single '?', and the rest of
        // the message must still be printed.
        useLocale("C");
        TUI tui(0);
        return tui.reportRunning(L"/opt/Caf\u00e9 Pro/app\n", L"Caf\u00e9 Pro");
    });
    EXPECT_EQ(r.status, Cancel);
    EXPECT_EQ(r.output,
              "Severe error: The following executables are still running:\n\n"
              "/opt/Caf? Pro/app\n\n"
              "Please, exit the respective applications and try again.\n");
}

TEST(TUITest, GermanRunningReportHasNoList) {
    ChildResult r = runWithConsole("", [] {
        useLocale("de_DE.UTF-8", lang::German);
        TUI tui(0);
        tui.reportRunning(L"/opt/foo/bin/app\n", L"Foo");
        // Only this second result becomes the status; the first report is judged by its output
        // alone.
        return tui.reportUnDeletable(L"/opt/foo/bin/app\n", L"Foo");
    });
    EXPECT_EQ(r.status, Cancel);
    // Only the second report names the path.
    const std::size_t first = r.output.find("/opt/foo/bin/app");
    // The position is used by the checks below, so a missing path has to end the test here.
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(r.output.find("/opt/foo/bin/app", first + 1), std::string::npos);
    // This also proves that the German text is there: if it were missing, find() would give npos,
    // and no position is greater than that.
    EXPECT_GT(first, r.output.find("Einige Programme"));
}

// A derived console must see the reports through its own displayMessage.
class RecordingTUI : public TUI {
  public:
    RecordingTUI() : TUI(0) {}
    // Stores the message instead of printing it, so the test needs no console.
    void displayMessage(int kind, const std::string& text) override {
        lastKind = kind;
        lastText = text;
    }
    int lastKind = 0;
    std::string lastText;
};

TEST(TUITest, ReportsGoThroughTheVirtualDisplay) {
    selectLanguage(lang::English);
    RecordingTUI tui;
    EXPECT_EQ(tui.reportUnDeletable(L"/a\n", L"Foo"), Cancel);
    EXPECT_EQ(tui.lastKind, SevereError);
    // rfind with position 0 can match only at the start, which makes this a prefix test. No
    // caption is expected, because adding it is the job of the displayMessage that is overridden
    // here.
    EXPECT_EQ(tui.lastText.rfind("Cannot delete the following files:\n\n/a\n\n", 0), 0u);
}

TEST(TUITest, FlagAndProgressStyle) {
    TUI tui(0);
    tui.setFlag();
    EXPECT_TRUE(tui.getFlag());
    tui.clearFlag();
    EXPECT_FALSE(tui.getFlag());
    // Set again after clearing, to show that the flag can be switched more than once.
    tui.setFlag();
    EXPECT_TRUE(tui.getFlag());
    EXPECT_EQ(tui.getProgressStyle(), 1);
}

TEST(TUITest, InstallerOperationsAreAssertions) {
    selectLanguage(lang::English);
    struct {
        int position;
        std::function<void(TUI&)> call;
        int line;
    } cases[] = {
        {4, [](TUI& t) { t.beginInstallation(); }, 115},
        {5, [](TUI& t) { t.endInstallation(); }, 121},
        {6, [](TUI& t) { t.showWelcome(); }, 133},
        {7, [](TUI& t) { t.showLicense(); }, 139},
        {8, [](TUI& t) { t.askDestination(); }, 145},
        {9, [](TUI& t) { t.askComponents(); }, 151},
        {10, [](TUI& t) { t.askShortcuts(); }, 157},
        {11, [](TUI& t) { t.showSummary(); }, 163},
        {12, [](TUI& t) { t.beginCopy(); }, 169},
        {13, [](TUI& t) { t.endCopy(); }, 175},
        {14, [](TUI& t) { t.beginConfiguration(); }, 181},
        {15, [](TUI& t) { t.endConfiguration(); }, 187},
        {16, [](TUI& t) { t.showReadme(); }, 193},
        {17, [](TUI& t) { t.askReboot(); }, 199},
        {18, [](TUI& t) { t.showFinish(); }, 205},
        {20, [](TUI& t) { t.setProgress(nullptr, 5); }, 211},
        {21, [](TUI& t) { t.beginProgress(); }, 222},
        {22, [](TUI& t) { t.showProgressText(nullptr); }, 228},
        {23, [](TUI& t) { t.endProgress(); }, 233},
        {24, [](TUI& t) { t.refresh(); }, 217},
        {30, [](TUI& t) { t.showFileDialog(nullptr, nullptr); }, 239},
    };
    TUI tui(0);
    for (const auto& c : cases) {
        try {
            c.call(tui);
            // Reaching this point means the call did not throw. The failure is not fatal, so the
            // remaining rows are still tried.
            ADD_FAILURE() << "position " << c.position << " returned";
        } catch (const AssertionFailedError& e) {
            // The line number is part of the expected text, so a row has to follow when the number
            // in its assertion changes.
            EXPECT_EQ(std::wstring(e.getMessage()),
                      L"ASSERT: file src/uninstaller/unix/tui, line " + std::to_wstring(c.line))
                << "position " << c.position;
        }
    }
}

}  // namespace
}  // namespace uninstall
