// SPDX-License-Identifier: MIT
#include "util/messages.h"

#include <gtest/gtest.h>
#include <wchar.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "toolkit.h"
#include "util/exception.h"
#include "util/language.h"
#include "util/unix/xstring_md.h"

namespace uninstall {
namespace {

using test::LanguageGuard;

using Language = test::LanguageAnswers;
// One row per language, read through its name, base, yes and no members. The base is the thousand
// that turns a relative msg:: id into an absolute catalogue id: German, base 2000, has
// StillRunning (64) at 2064.
constexpr const auto& allLanguages = test::kAnswers;

// Relative ids, to which a language's base is added before a lookup. The list drives both the
// check for presence and placeholders and the check for legacy encodings, so an id has to stand
// here to get either of them.
constexpr int usedIds[] = {
    msg::OutOfMemory,
    msg::Assertion,
    msg::ThreadFailed,
    msg::InvalidString,
    msg::AccentProbe,
    msg::CannotWrite,
    msg::CannotDelete,
    msg::StillRunning,
    msg::CannotLoadLibrary,
    msg::NoHookEntry,
    msg::HookFailed,
    msg::CannotReadFile,
    msg::NoCurrentDirectory,
    msg::LogCorrupted,
    msg::CannotDeleteFile,
    msg::CannotDeleteDirectory,
    msg::CaptionQuestion,
    msg::CaptionWarning,
    msg::CaptionSevereError,
    msg::YesWord,
    msg::NoWord,
    msg::ConfirmRemoval,
    msg::RemovalComplete,
    msg::Usage,
    msg::UntrustedPath,
    msg::RemovalInterrupted,
    msg::UnknownOption,
    msg::OutputFailed,
    msg::LogNotUtf32,
    msg::LogByteOrderMark,
    msg::LogCarriageReturn,
    msg::LogNoSignature,
    msg::LogUnknownSignature,
    msg::LogLineCut,
    msg::LogLanguageNotNumber,
    msg::LogLanguageRange,
    msg::LogCountNotNumber,
    msg::LogTooFewItems,
    msg::LogEmptyLine,
    msg::LogNoSpace,
    msg::LogUnknownKeyword,
    msg::LogEmptyPath,
    msg::NotWritable,
    msg::ReportNeedsMode,
    msg::ReportNeedsFile,
    msg::ReportNotWritten,
    msg::OutOfMemoryShown,
    msg::NotRegularFile,
    msg::FileShrank,
};

// The catalogue's text for an absolute id, or null.
const wchar_t* entryText(int absolute) {
    // The scan has no length to go by: it ends at the first negative id, so the catalogue must
    // close with such an entry. The first match wins, which makes a second entry with the same id
    // unreachable; the test for duplicates below rules that out.
    for (const MessageEntry* entry = messageCatalogue; entry->id >= 0; ++entry) {
        if (entry->id == absolute) {
            return entry->text;
        }
    }
    // Null goes well with EXPECT_STREQ, which reports it as a mismatch. A std::wstring must not be
    // built from it, so tests that do so depend on the entry being present.
    return nullptr;
}

// The conversions of a text in order, e.g. "sd" for "%s ... %d".
std::string placeholders(const wchar_t* text) {
    std::string found;
    for (const wchar_t* p = text; *p != L'\0'; ++p) {
        // The look at p[1] keeps a lone % at the end of a text from moving p onto the terminator,
        // from where the loop's own step would run past the string.
        if (*p == L'%' && p[1] != L'\0') {
            ++p;
            // Stepping over the second character first makes "%%" count as no conversion: "100%%
            // of %s" gives "s". One character is taken after the %, so a width such as "%5d" would
            // be recorded as "5".
            if (*p != L'%') {
                found.push_back(static_cast<char>(*p));
            }
        }
    }
    return found;
}

class MessagesTest : public ::testing::Test {
  protected:
    // googletest builds a new fixture for each test, so every test here has a guard of its own,
    // constructed before its body runs and destroyed after it.
    LanguageGuard guard;

    // Chooses a language under a UTF-8 locale, where every language passes
    // its probe.
    void choose(int index) {
        // The locale has to be set before the language is selected, since the probe is judged
        // under it. A failed ASSERT in this helper leaves the helper alone: the failure is
        // recorded, but the calling test goes on.
        ASSERT_TRUE(LanguageGuard::useLocale("en_US.UTF-8"));
        selectLanguage(index);
        // Reading the index back shows that the requested language was really taken, so that a
        // later mismatch of texts is not blamed on the catalogue.
        ASSERT_EQ(currentLanguageIndex(), index);
    }
};

// English, at 1000 + id, is the reference for the other languages. Callers pass the same arguments
// in the same order whatever the language, so the conversions must agree in kind and order:
// message 52 gives "sd" both for "ASSERT: file %s, line %d" and for "ASSERT: Datei %s, Zeile %d".
TEST_F(MessagesTest, EveryUsedMessageExistsInEveryLanguageWithTheEnglishPlaceholders) {
    for (int id : usedIds) {
        const wchar_t* english = entryText(1000 + id);
        ASSERT_NE(english, nullptr) << "English " << id;
        // English is checked against itself as well, which costs nothing and lets its text go
        // through the test for emptiness.
        for (const Language& language : allLanguages) {
            const wchar_t* text = entryText(language.base + id);
            ASSERT_NE(text, nullptr) << language.name << " " << id;
            EXPECT_NE(*text, L'\0') << language.name << " " << id;
            // The German report of running programs is the one text that
            // shows no list.
            const std::string expected =
                (language.base == 2000 && id == msg::StillRunning) ? "" : placeholders(english);
            EXPECT_EQ(placeholders(text), expected) << language.name << " " << id;
        }
    }
}

TEST_F(MessagesTest, CatalogueHoldsEachAbsoluteIdOnceAndOnlyKnownLanguages) {
    std::set<int> seen;
    std::set<int> bases;
    for (const Language& language : allLanguages) {
        bases.insert(language.base);
    }
    const MessageEntry* entry = messageCatalogue;
    for (; entry->id >= 0; ++entry) {
        // insert() reports in second whether the id was new, so a repeated id fails here at its
        // second appearance.
        EXPECT_TRUE(seen.insert(entry->id).second) << "duplicate " << entry->id;
        // Integer division drops the relative part: 3051 / 1000 * 1000 is 3000, which must be the
        // base of a language in the toolkit's table.
        EXPECT_TRUE(bases.count(entry->id / 1000 * 1000)) << entry->id;
        // A remainder of 0 would be the bare base. Relative id 0 has to stay free, because another
        // test expects its lookup to throw.
        EXPECT_GE(entry->id % 1000, 1) << entry->id;
        EXPECT_NE(entry->text, nullptr) << entry->id;
    }
    // The loop stops at any negative id; these two lines pin the terminator down to exactly -1
    // with a null text.
    EXPECT_EQ(entry->id, -1);
    EXPECT_EQ(entry->text, nullptr);
}

TEST_F(MessagesTest, EnglishTextsAreTheProgramsOwn) {
    // Keys are relative ids and the texts are written out in full, so a change to one of these
    // English messages in the catalogue has to be made here too, down to line breaks and the
    // spaces that align the usage text.
    const std::map<int, const wchar_t*> english = {
        {51, L"Out of memory error"},
        {52, L"ASSERT: file %s, line %d"},
        {53, L"Fatal error: unable to create thread (error %d:%d)"},
        {55, L"Invalid localized string"},
        {60,
         L"Cannot write the following files:\n\n%s\nEnsure they are not being used by other "
         L"applications\nand you have the necessary permissions."},
        {62,
         L"Cannot delete the following files:\n\n%s\nEnsure they are not being used by other "
         L"applications\nand you have the necessary permissions."},
        {64,
         L"The following executables are still running:\n\n%s\nPlease, exit the respective "
         L"applications and try again."},
        {86, L"Cannot load library '%s'"},
        {91, L"Cannot find 'PreUninstall' dll entry in '%s'"},
        {92, L"'PreUninstall' call from '%s' failed - exit code %u"},
        {102, L"Unable to read file %s"},
        {105, L"Unable to detect current directory"},
        {261, L"Installation log file %s corrupted"},
        {265, L"Unable to delete file %s\r\n"},
        {266, L"Unable to delete directory %s\r\n"},
        {747, L"Are you sure you want to completely remove %s from your computer (yes/no)?"},
        {748, L"All components of %s were successfully removed from your computer."},
        {749,
         L"Usage: uninstall [-batch] [--dry-run] [--purge] [--report=FILE]\n"
         L"       uninstall --verify [--report=FILE]\n"
         L"       uninstall --help | --version\n\n"
         L"Removes the product installed in this program's directory, as listed in the\n"
         L"install.log beside it.\n\n"
         L"  -batch      remove without asking for confirmation\n"
         L"  --dry-run   list what would be removed and run the checks; remove nothing\n"
         L"  --purge     remove files changed since the installation as well\n"
         L"  --verify    list what differs from the content record; remove nothing\n"
         L"  --help      show this help and exit\n"
         L"  --version   show the version and exit\n"
         L"  --report=FILE\n"
         L"              with -batch, --dry-run or --verify: write a JSON report of the\n"
         L"              run to FILE; with - to standard output, which then shows nothing\n"
         L"              else\n\n"
         L"Exit status: 0 removed, 1 a check blocked the removal, 2 some items could\n"
         L"not be removed, 3 not confirmed (nothing removed), 255 an error stopped the\n"
         L"run before anything was removed, or the report could not be written.\n\n"
         L"With --verify: 0 nothing differs, 1 something differs or there is no record."},
        {751, L"Removal interrupted: logged items not removed: %d."},
        {800, L"Unknown option '%s'. Try 'uninstall --help'."},
    };
    for (const auto& [id, text] : english) {
        EXPECT_STREQ(entryText(1000 + id), text) << id;
    }
}

// Messages shown as severe errors: the language's caption (404) and ": "
// stand before their first line.
constexpr int shownAfterCaption[] = {
    msg::Assertion,          msg::ThreadFailed,          msg::InvalidString,
    msg::CannotWrite,        msg::CannotDelete,          msg::StillRunning,
    msg::CannotLoadLibrary,  msg::NoHookEntry,           msg::HookFailed,
    msg::CannotReadFile,     msg::NoCurrentDirectory,    msg::LogCorrupted,
    msg::CannotDeleteFile,   msg::CannotDeleteDirectory, msg::UntrustedPath,
    msg::RemovalInterrupted, msg::CannotReturn,          msg::RemovalInProgress,
    msg::HookExited,         msg::HookCrashed,           msg::HookThrew,
    msg::HookForked,         msg::UnknownOption,         msg::OutputFailed,
    msg::InvalidPath,        msg::NothingInstalled,      msg::ReportNeedsMode,
    msg::ReportNeedsFile,    msg::ReportNotWritten,      msg::OutOfMemoryShown,
    msg::HookNotJudged,      msg::OtherInstallation,     msg::KeptItem,
    msg::ScriptFailed,       msg::ScriptKilled,          msg::ScriptNotStarted,
    msg::ScriptLeftProcess,  msg::ScriptNotJudged,
};

// The columns a terminal gives `text` (a Japanese character takes two),
// with its placeholders left empty: the data they stand for (a path, a
// product name, a system reason) is not the catalogue's to bound.
int columns(std::wstring_view text) {
    int width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both characters of a conversion are skipped and add no width. "%%" is treated the same
        // way, although it would print one column.
        if (text[i] == L'%' && i + 1 < text.size()) {
            ++i;
            continue;
        }
        // wcwidth() gives -1 for control characters. A carriage return takes no column, so it is
        // passed over here instead of failing the check below. A line feed would fail it, so
        // callers split the text into lines first.
        if (text[i] == L'\r') {
            continue;
        }
        // The answer depends on the current locale's character type, so a caller must have set a
        // UTF-8 locale before measuring anything outside ASCII.
        const int character = ::wcwidth(text[i]);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function returning int. After a failure the -1 is still added, so the width
        // is then one too small.
        EXPECT_GE(character, 0) << "an unprintable character in " << toNativeLenient(text);
        width += character;
    }
    return width;
}

// What a terminal of 80 columns shows without wrapping: every line of every
// message as it is printed, the caption before an error and the ": " after
// the question included.
TEST_F(MessagesTest, EveryLineFitsEightyColumns) {
    ASSERT_TRUE(LanguageGuard::useLocale("en_US.UTF-8"));
    constexpr int kColumns = 80;
    const std::set<int> captioned(std::begin(shownAfterCaption), std::end(shownAfterCaption));
    for (const MessageEntry* entry = messageCatalogue; entry->id >= 0; ++entry) {
        // Splits the absolute id: 2064 becomes base 2000 and relative id 64. The base finds the
        // caption in the same language; the relative id tells whether a caption is due.
        const int base = entry->id / 1000 * 1000;
        const int relative = entry->id % 1000;
        std::wstring before;
        if (captioned.count(relative) != 0) {
            const wchar_t* caption = entryText(base + msg::CaptionSevereError);
            ASSERT_NE(caption, nullptr) << base;
            before = std::wstring(caption) + L": ";
        }
        const std::wstring after = relative == msg::ConfirmRemoval ? L": " : L"";
        const std::wstring_view text = entry->text;
        for (std::size_t start = 0;;) {
            // Without a further line feed find() returns npos, the largest value, and min() turns
            // that into the end of the text. That makes end == text.size() the one sign of the
            // last line.
            const std::size_t end = std::min(text.find(L'\n', start), text.size());
            // Message 1265, "Unable to delete file %s" with its CR LF, is measured as two lines.
            // The first is the caption with ": " (14 columns) plus 22 for the words, 36 in all, as
            // %s and the carriage return add nothing; the second is empty.
            std::wstring line = before + std::wstring(text.substr(start, end - start));
            if (end == text.size()) {
                line += after;
            }
            EXPECT_LE(columns(line), kColumns) << entry->id << ": " << toNativeLenient(line);
            if (end == text.size()) {
                break;
            }
            // The caption stands before the first line alone, so it is dropped before the next one
            // is measured.
            before.clear();
            // Steps over the line feed. After one at the very end start equals the size, which
            // substr() still accepts, giving an empty last line.
            start = end + 1;
        }
    }
}

// The caption counts: "Schwerwiegender Fehler: " takes 24 columns, and a
// Japanese character two.
TEST_F(MessagesTest, ColumnsCountWhatTheTerminalShows) {
    ASSERT_TRUE(LanguageGuard::useLocale("en_US.UTF-8"));
    EXPECT_EQ(columns(std::wstring(entryText(2000 + msg::CaptionSevereError)) + L": "), 24);
    // Two characters of two columns each, then the colon and the space: 4 + 2 = 6.
    EXPECT_EQ(columns(L"\u5371\u967a: "), 6);
    // Nine characters are left once %d and %s are taken out: "Line", a space, the colon, a space
    // and the two quotes.
    EXPECT_EQ(columns(L"Line %d: '%s'"), 9);
}

// Message 53 is shown after the severe-error caption: it must not say the
// same words again.
TEST_F(MessagesTest, ThreadErrorDoesNotRepeatTheCaption) {
    for (const Language& language : allLanguages) {
        const std::wstring caption = entryText(language.base + msg::CaptionSevereError);
        const std::wstring text = entryText(language.base + msg::ThreadFailed);
        // With a start position of 0, rfind() can match at the front of the text and nowhere else,
        // so 0 means "starts with the caption" and npos means it does not. English passes because
        // "Fatal error: ..." does not begin with "Severe error".
        EXPECT_NE(text.rfind(caption, 0), 0u) << language.name;
    }
}

// One thing, one word: German calls the logged items "Eintr\u00e4ge" everywhere.
TEST_F(MessagesTest, GermanNamesLoggedItemsWithOneWord) {
    for (const MessageEntry* entry = messageCatalogue; entry->id >= 0; ++entry) {
        // Ids 2000 to 2999 are the German ones. The search is case-sensitive and matches parts of
        // words, so "Elemente" would be caught as well.
        if (entry->id / 1000 == 2) {
            EXPECT_EQ(std::wstring(entry->text).find(L"Element"), std::wstring::npos) << entry->id;
        }
    }
}

// A count of 1 reads right only when the number follows its noun, as in
// "items not removed: 1", in every language whose nouns have a plural.
TEST_F(MessagesTest, InterruptedRemovalEndsWithItsCount) {
    for (const Language& language : allLanguages) {
        if (language.base == 5000) {
            continue;  // Japanese nouns have no plural
        }
        const std::wstring text = entryText(language.base + msg::RemovalInterrupted);
        // For a shorter text size() - 3 would wrap round to a huge unsigned position and substr()
        // would throw, so the length is settled first.
        ASSERT_GE(text.size(), 3u);
        EXPECT_EQ(text.substr(text.size() - 3), L"%d.") << language.name;
    }
}

TEST_F(MessagesTest, ShortWordsInEveryLanguage) {
    struct {
        int base;
        const wchar_t* question;
        const wchar_t* warning;
        const wchar_t* severe;
    } cases[] = {
        {1000, L"Question", L"Warning", L"Severe error"},
        {2000, L"Frage", L"Warnung", L"Schwerwiegender Fehler"},
        {3000, L"Вопрос", L"Предупреждение", L"Фатальная ошибка"},
        {4000, L"Question", L"Avertissement", L"Erreur Grave"},
        {5000, L"質問", L"警告", L"危険"},
        {6000, L"Pytanie", L"Ostrzeżenie", L"Błąd krytyczny"},
        {7000, L"Pregunta", L"Aviso", L"Error grave"},
        {8000, L"Domanda", L"Avviso", L"Errore grave"},
        {9000, L"Pergunta", L"Alerta", L"Erro grave"},
    };
    // The answer words come from the toolkit's table, which the console
    // and end-to-end tests type.
    for (const Language& language : allLanguages) {
        EXPECT_STREQ(entryText(language.base + msg::YesWord), language.yes) << language.name;
        EXPECT_STREQ(entryText(language.base + msg::NoWord), language.no) << language.name;
    }
    // A language added to the toolkit's table is covered by the loop above at once, but its
    // captions are compared only when it gets a row here.
    for (const auto& c : cases) {
        EXPECT_STREQ(entryText(c.base + msg::CaptionQuestion), c.question) << c.base;
        EXPECT_STREQ(entryText(c.base + msg::CaptionWarning), c.warning) << c.base;
        EXPECT_STREQ(entryText(c.base + msg::CaptionSevereError), c.severe) << c.base;
    }
}

TEST_F(MessagesTest, QuestionNamesTheAnswerWordsOfItsLanguage) {
    for (const Language& language : allLanguages) {
        // Builds the hint as the question must show it, brackets included: "(yes/no)" for English,
        // found in "... from your computer (yes/no)?". A translation that changes an answer word
        // without its question, or the other way round, fails here.
        const std::wstring words = std::wstring(L"(") + entryText(language.base + msg::YesWord) +
                                   L"/" + entryText(language.base + msg::NoWord) + L")";
        const std::wstring question = entryText(language.base + msg::ConfirmRemoval);
        EXPECT_NE(question.find(words), std::wstring::npos) << language.name;
    }
}

TEST_F(MessagesTest, FailureListEntriesEndInCarriageReturnLineFeed) {
    for (const Language& language : allLanguages) {
        for (int id : {msg::CannotDeleteFile, msg::CannotDeleteDirectory}) {
            const std::wstring text = entryText(language.base + id);
            // Guards the subtraction below, which would wrap round for a text of fewer than two
            // characters.
            ASSERT_GE(text.size(), 2u);
            EXPECT_EQ(text.substr(text.size() - 2), L"\r\n") << language.name << " " << id;
        }
    }
}

TEST_F(MessagesTest, ProbeTexts) {
    struct {
        int absolute;
        const wchar_t* text;
    } cases[] = {
        {3051, L"Недостаточно памяти"},          {4051, L"Erreur : Manque de mémoire"},
        {2051, L"Nicht genügend Hauptspeicher"}, {5051, L"アウト オブ メモリ エラー"},
        {6051, L"Brak wolnej pamięci"},          {9051, L"Erro: memória insuficiente"},
        {7051, L"Error de memoria agotada"},     {8051, L"Errore Out of memory"},
        {2052, L"ASSERT: Datei %s, Zeile %d"},   {4052, L"ASSERT: fichier %s, ligne %d"},
        {6052, L"ASSERT: plik %s, linia %d"},    {8102, L"Impossibile leggere il file %s"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(entryText(c.absolute), c.text) << c.absolute;
    }
    // Spanish and Italian probe with 58, which must hold a letter outside
    // ASCII for the probe to tell anything.
    for (int absolute : {7058, 8058}) {
        const std::wstring text = entryText(absolute);
        // One accented letter is enough. A text wholly in ASCII converts under every encoding
        // these tests use, so it could not tell a fitting locale from an unfitting one.
        EXPECT_NE(text.find_first_of(L"áéíóúñüàèìòùÁÉÍÓÚÑÀÈÌÒÙ"), std::wstring::npos) << absolute;
    }
}

// Every text of a language must survive the legacy encodings in which that
// language can be chosen (its probe passes there); otherwise a chosen
// language would fail on a later message.
TEST_F(MessagesTest, EveryTextConvertsUnderTheLegacyEncodingsOfItsLanguage) {
    struct {
        int base;
        const char* locale;
    } cases[] = {
        {1000, "en_US.ISO-8859-1"}, {2000, "en_US.ISO-8859-1"}, {3000, "ru_RU.KOI8-R"},
        {4000, "fr_FR.ISO-8859-1"}, {5000, "ja_JP.EUC-JP"},     {6000, "pl_PL.ISO-8859-2"},
        {7000, "en_US.ISO-8859-1"}, {8000, "en_US.ISO-8859-1"}, {9000, "en_US.ISO-8859-1"},
    };
    for (const auto& c : cases) {
        // Must succeed before the texts are tried: otherwise they would be judged under the locale
        // of the previous row. As a fatal assertion in the test body, a locale that is not
        // installed ends the whole test, and the rows after it are not tried.
        ASSERT_TRUE(LanguageGuard::useLocale(c.locale)) << c.locale;
        for (int id : usedIds) {
            const wchar_t* text = entryText(c.base + id);
            ASSERT_NE(text, nullptr);
            // No language is selected here. The texts are fetched straight from the catalogue, so
            // the result depends on the text and the locale and not on the probe.
            EXPECT_TRUE(canShowText(text)) << c.base + id << " under " << c.locale;
        }
    }
}

TEST_F(MessagesTest, LookupAnswersInTheChosenLanguage) {
    choose(lang::Russian);
    EXPECT_EQ(currentLanguageBase(), 3000);
    EXPECT_EQ(loadMessage(msg::ConfirmRemoval),
              L"Вы действительно хотите полностью удалить %s с компьютера (yes/no)?");
    // Changing the language after a lookup shows that the next lookup follows the new choice and
    // does not repeat the first answer. 1747 below is ConfirmRemoval (747) in English.
    choose(lang::English);
    EXPECT_EQ(loadMessage(msg::ConfirmRemoval), entryText(1747));
}

TEST_F(MessagesTest, MissingMessageNamesIdAndLanguageBase) {
    struct {
        int language;
        const wchar_t* text;
    } cases[] = {
        {lang::English, L"Message 999 not found (error 1000)"},
        {lang::German, L"Message 999 not found (error 2000)"},
        {lang::Japanese, L"Message 999 not found (error 5000)"},
    };
    for (const auto& c : cases) {
        choose(c.language);
        try {
            // 999 has no entry in these languages. The error names the relative id as asked for
            // and the base of the chosen language, so 999 under German reads "(error 2000)", not
            // 2999.
            loadMessage(999);
            ADD_FAILURE() << "no error under " << c.language;
        } catch (const FatalError& e) {
            EXPECT_STREQ(e.getMessage(), c.text);
        }
    }
    // No other language stands in for a missing one.
    choose(lang::English);
    // Under English, id 0 leads to 1000, an absolute id the catalogue test forbids.
    EXPECT_THROW(loadMessage(0), FatalError);
}

TEST_F(MessagesTest, FirstLookupChoosesTheLanguageFromTheLocale) {
    // The order matters. The earlier choice is dropped, then the locale name is set, and the
    // lookup comes before the index is read, so that it is the lookup that has to make the choice.
    // selectLanguage() is deliberately not called.
    LanguageGuard::forgetLanguage();
    LanguageGuard::setLocaleName("de_DE.UTF-8");
    EXPECT_EQ(loadMessage(msg::YesWord), L"ja");
    EXPECT_EQ(currentLanguageIndex(), lang::German);
    EXPECT_EQ(currentLanguageBase(), 2000);
}

TEST_F(MessagesTest, FormatMessageFillsPlaceholders) {
    choose(lang::English);
    EXPECT_EQ(formatMessage(msg::RemovalComplete, L"Acme Tools"),
              L"All components of Acme Tools were successfully removed from your computer.");
    EXPECT_EQ(formatMessage(msg::HookFailed, L"/opt/acme/hook.so", 3u),
              L"'PreUninstall' call from '/opt/acme/hook.so' failed - exit code 3");
    choose(lang::German);
    // The German text has no %s, so the list passed in leaves no trace and the result equals the
    // catalogue entry 2064 (2000 + 64).
    EXPECT_EQ(formatMessage(msg::StillRunning, L"/opt/acme/bin/acme\n"),
              std::wstring(entryText(2064)));
    // The CR LF at the end belongs to the message and must come through formatting unchanged.
    EXPECT_EQ(formatMessage(msg::CannotDeleteFile, L"/opt/acme/a"),
              L"Datei /opt/acme/a kann nicht gelöscht werden\r\n");
}

TEST_F(MessagesTest, EachLookupIsASeparateCopy) {
    choose(lang::English);
    std::wstring first = loadMessage(msg::YesWord);
    const std::wstring second = loadMessage(msg::YesWord);
    // Changing one result must leave the earlier copy and later lookups alone; if they shared
    // storage, "Yes" would turn up in one of the checks below.
    first[0] = L'Y';
    EXPECT_EQ(second, L"yes");
    EXPECT_EQ(loadMessage(msg::YesWord), L"yes");
}

TEST_F(MessagesTest, FormatMessageNativeUsesTheLocalesEncoding) {
    // choose() cannot be used here, as it would set a UTF-8 locale. The locale comes first and the
    // language after it, for the same reason as there.
    ASSERT_TRUE(LanguageGuard::useLocale("ru_RU.KOI8-R"));
    selectLanguage(lang::Russian);
    ASSERT_EQ(currentLanguageIndex(), lang::Russian);
    const std::string bytes = formatMessageNative(msg::CaptionQuestion);
    // "Вопрос" in KOI8-R.
    EXPECT_EQ(bytes, "\xf7\xcf\xd0\xd2\xcf\xd3");
    // The way back must be checked while KOI8-R is still the locale, before it is changed below.
    // There each of the six letters is one byte, where UTF-8 would need two.
    EXPECT_EQ(fromNative(bytes), L"Вопрос");

    // A product name the locale cannot carry fails the conversion, with the
    // error in the chosen language.
    ASSERT_TRUE(LanguageGuard::useLocale("en_US.ISO-8859-1"));
    selectLanguage(lang::English);
    try {
        // The English sentence itself fits ISO-8859-1; the Cyrillic argument, for which that
        // encoding has no characters, is what makes the conversion fail.
        formatMessageNative(msg::RemovalComplete, L"Продукт");
        ADD_FAILURE() << "no error";
    } catch (const FatalError& e) {
        // The text of message 55 in English, which shows that the error is worded in the language
        // selected last and not in the Russian used before.
        EXPECT_STREQ(e.getMessage(), L"Invalid localized string");
    }
}

}  // namespace
}  // namespace uninstall
