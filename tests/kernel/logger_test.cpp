// SPDX-License-Identifier: MIT
#include "kernel/logger.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <variant>
#include <vector>

#include "mkinstalllog/logwriter.h"
#include "toolkit.h"
#include "util/exception.h"
#include "util/file.h"
#include "util/language.h"
#include "util/messages.h"

namespace uninstall {
namespace {

using test::TempDir;
using test::writeFile;

// Checks how Logger turns the bytes of an install log into header fields and an ordered item list,
// and how that list behaves when edited directly. Most tests pass raw bytes to the fixture's load,
// which writes them to a temporary file, reads them back through File and turns a FatalError into
// text that can be compared. Two kinds of refusal are told apart: a file that cannot be read,
// reported with the system's reason, and a text that breaks the format, reported with a line
// number. Header fields are stored as they are read, before the old items are dropped, so the
// tests also pin down what a failed load leaves behind.
const std::wstring kSig = L"Install Log File, v2.2\n";

// Gives just the first line of the message; callers append an LF and the reason with its line
// number.
std::wstring corruptText(const std::wstring& path) {
    return L"Installation log file " + path + L" corrupted";
}
// Message 102 and, on the next line, why.
std::wstring unreadableText(const std::wstring& path, const std::wstring& reason) {
    return L"Unable to read file " + path + L"\n" + reason;
}

// Widens byte by byte, which equals the real path only while it is plain ASCII; a multi-byte
// character would come out as several wrong ones.
std::wstring pathOf(const std::string& native) {
    return std::wstring(native.begin(), native.end());
}

// Gives each test its own temporary directory and one log path inside it. The language is set
// before each test because the expected messages are compared as English text.
class LoggerTest : public ::testing::Test {
  protected:
    void SetUp() override { selectLanguage(lang::English); }

    // Writes `bytes` as the log and loads it into `logger`; returns the
    // FatalError text, or nothing when the load succeeded.
    std::optional<std::wstring> load(Logger& logger, const std::string& bytes) {
        // Repeated calls within a test reuse the same path, so this relies on the new bytes
        // replacing the old ones entirely; leftovers of a longer log would change what rows about
        // missing or trailing text see.
        writeFile(logPath, bytes);
        File file(logPath);
        try {
            logger.load(file);
        } catch (const FatalError& e) {
            // Copies the text out, since the exception object is gone once the handler ends.
            return std::wstring(e.getMessage());
        }
        // Success is an empty optional rather than an empty string, so a refusal with an empty
        // message could not pass for a good load.
        return std::nullopt;
    }

    // The order of these members matters: they are initialised from top to bottom, logPath is
    // built from dir, and wideLogPath from logPath.
    TempDir dir;
    std::string logPath = dir / "install.log";
    std::wstring wideLogPath = pathOf(logPath);
};

// One row per reading rule: the bytes of a log, and either what is read
// from it or, for a log the rules refuse, the reason printed on the line
// after "Installation log file ... corrupted". The rules read by position:
// a number or keyword is found after any white space, empty lines
// included, and nothing after the last announced item is read.
TEST_F(LoggerTest, ReadsEveryLogByTheReadingRules) {
    const std::wstring header = kSig + L"Prod\n\n\n\n2\n";
    const std::wstring cut = L"the log ends before this line is complete.";
    const std::wstring noNumber = L"the language code is not a number.";
    const std::wstring noCount = L"the item count is not a number.";
    const std::wstring noSpace = L"no space between the keyword and the path.";
    const std::wstring blankPath = L"the path is empty or only blanks.";
    // 5 + 1000 = 1005 characters, well beyond the 511 named in the row that uses it.
    const std::wstring longPath = L"/opt/" + std::wstring(1000, L'p');
    // Each ASCII character becomes two bytes, the second zero. Read as 32-bit units, the first
    // four bytes, 'I' 0 'n' 0, give 0x006E0049, which is above the last Unicode code point
    // 0x10FFFF, so the reader can tell this is not UTF-32LE.
    std::string utf16;
    for (char c : std::string_view("Install Log File, v2.2\nProd\n\n\n\n2\n0\n")) {
        // The braces choose the initializer-list constructor, giving a string of exactly two
        // characters whose zero byte is kept; a C string literal would end at that zero.
        utf16 += std::string{c, '\0'};
    }
    // What a successful load must produce. The product name defaults to the one in the shared
    // header, so rows name it only when it differs.
    struct Read {
        int language;
        std::vector<LogItem> items;
        std::wstring productName = L"Prod";
    };
    // The variant makes a row either a success or a refusal, never both. The rule text is printed
    // with a failure, as the checks for all rows share the same source lines.
    struct Row {
        const char* rule;
        std::string bytes;
        std::variant<Read, std::wstring> outcome;  // what is read, or the reason
    };
    const Row rows[] = {
        // The bytes: whole code units; 1 to 3 stray bytes after them and
        // everything after a zero code unit are not read.
        {"empty file", "", L"Line 1: the signature 'Install Log File, v2.2' is missing."},
        {"signature and 1 stray byte", test::utf32le(kSig) + "P", L"Line 2: " + cut},
        {"signature and 2 stray bytes", test::utf32le(kSig) + "P\n", L"Line 2: " + cut},
        {"signature and 3 stray bytes", test::utf32le(kSig) + "P\n\n", L"Line 2: " + cut},
        {"stray bytes after the last unit", test::utf32le(header + L"1\nfile /a\n") + "xyz",
         Read{2, {{0, L"/a"}}}},
        {"zero code unit after the last item",
         test::utf32le(header + L"1\nfile /a\n") + std::string(4, '\0') + test::utf32le(L"garbage"),
         Read{2, {{0, L"/a"}}}},
        {"zero code unit in the header",
         test::utf32le(kSig + L"Prod") + std::string(4, '\0') + test::utf32le(L"\n\n\n\n2\n0\n"),
         L"Line 2: " + cut},

        // Line 1: exactly the signature and its LF.
        {"signature only", test::utf32le(kSig), L"Line 2: " + cut},
        {"signature without LF", test::utf32le(L"Install Log File, v2.2"), L"Line 1: " + cut},
        {"signature with a suffix", test::utf32le(L"Install Log File, v2.21\nProd\n"),
         L"Line 1: unknown signature 'Install Log File, v2.21',\nexpected 'Install Log File, "
         L"v2.2'."},
        {"wrong version", test::utf32le(L"Install Log File, v2.1\nProd\n\n\n\n2\n0\n"),
         L"Line 1: unknown signature 'Install Log File, v2.1',\nexpected 'Install Log File, "
         L"v2.2'."},
        {"unknown signature with control characters",
         test::utf32le(L"Install Log File\x01 v3\nProd\n"),
         L"Line 1: unknown signature 'Install Log File',\nexpected 'Install Log File, v2.2'."},
        {"signature in lower case", test::utf32le(L"install log file, v2.2\nProd\n\n\n\n2\n0\n"),
         L"Line 1: the signature 'Install Log File, v2.2' is missing."},
        {"another text", test::utf32le(L"Hello\n"),
         L"Line 1: the signature 'Install Log File, v2.2' is missing."},
        {"UTF-32 big-endian", std::string("\0\0\0I\0\0\0n", 8),
         L"Line 1: the text is not UTF-32LE."},
        {"UTF-8", "Install Log File, v2.2\nProd\n\n\n\n2\n0\n",
         L"Line 1: the text is not UTF-32LE."},
        {"UTF-16", utf16, L"Line 1: the text is not UTF-32LE."},
        {"byte-order mark", test::utf32le(L"\xfeff" + kSig + L"Prod\n\n\n\n2\n0\n"),
         L"Line 1: a byte-order mark precedes the signature."},
        {"CR LF line ends",
         test::utf32le(L"Install Log File, v2.2\r\nProd\r\n\r\n\r\n\r\n2\r\n0\r\n"),
         L"Line 1: CR before LF; lines must end with LF alone."},

        // Lines 2 to 5: any text up to an LF; a CR is text like any other.
        {"product line without LF", test::utf32le(kSig + L"Prod"), L"Line 2: " + cut},
        {"header line without LF", test::utf32le(kSig + L"Prod\n\n\n"), L"Line 5: " + cut},
        {"CR before the LF of the product", test::utf32le(kSig + L"Prod\r\n\n\n\n2\n0\n"),
         Read{2, {}, L"Prod\r"}},

        // Line 6: a decimal number after white space, with an optional
        // sign; the rest of the line is not read.
        {"language from the locale", test::utf32le(kSig + L"Prod\n\n\n\n1\n0\n"), Read{1, {}}},
        {"language with a word after it", test::utf32le(kSig + L"Prod\n\n\n\n3 Russian\n0\n"),
         Read{3, {}}},
        {"language with CR after it", test::utf32le(kSig + L"Prod\n\n\n\n3\r\n0\n"), Read{3, {}}},
        {"language with a sign", test::utf32le(kSig + L"Prod\n\n\n\n+4\n0\n"), Read{4, {}}},
        {"language with blanks before it", test::utf32le(kSig + L"Prod\n\n\n\n \t10\n0\n"),
         Read{10, {}}},
        {"language after VT, FF and CR", test::utf32le(kSig + L"Prod\n\n\n\n\v\f\r5\n0\n"),
         Read{5, {}}},
        // The number may stand on a later line; line 7 still begins after
        // line 6, so here one number is both language and count.
        {"empty line 6, number on line 7",
         test::utf32le(kSig + L"Prod\n\n\n\n\n2\nfile /a\nfile /b\n"),
         Read{2, {{0, L"/a"}, {0, L"/b"}}}},
        {"empty line 6, count 0 on line 7", test::utf32le(kSig + L"Prod\n\n\n\n\n0\n"),
         L"Line 6: language code 0 is not between 1 and 10."},
        {"language not a number", test::utf32le(kSig + L"Prod\n\n\n\nEnglish\n0\n"),
         L"Line 6: " + noNumber},
        {"language a bare sign", test::utf32le(kSig + L"Prod\n\n\n\n-\n0\n"),
         L"Line 6: " + noNumber},
        {"language sign and blank", test::utf32le(kSig + L"Prod\n\n\n\n+ 2\n0\n"),
         L"Line 6: " + noNumber},
        {"language missing", test::utf32le(kSig + L"Prod\n\n\n\n"), L"Line 6: " + cut},
        {"language without LF", test::utf32le(kSig + L"Prod\n\n\n\n2"), L"Line 6: " + cut},
        {"language too large for an int", test::utf32le(kSig + L"Prod\n\n\n\n2147483648\n0\n"),
         L"Line 6: " + noNumber},
        {"language 0", test::utf32le(kSig + L"Prod\n\n\n\n0\n0\n"),
         L"Line 6: language code 0 is not between 1 and 10."},
        {"language 42", test::utf32le(kSig + L"Prod\n\n\n\n42\n0\n"),
         L"Line 6: language code 42 is not between 1 and 10."},
        {"language -2", test::utf32le(kSig + L"Prod\n\n\n\n-2\n0\n"),
         L"Line 6: language code -2 is not between 1 and 10."},

        // Line 7: the count, read as line 6; below 0 it announces nothing.
        {"count 0 without final LF", test::utf32le(header + L"0"), Read{2, {}}},
        {"count 0 with CR LF", test::utf32le(header + L"0\r\n"), Read{2, {}}},
        {"count -0", test::utf32le(header + L"-0\n"), Read{2, {}}},
        {"count +1", test::utf32le(header + L"+1\nfile /a\n"), Read{2, {{0, L"/a"}}}},
        {"count with text after it", test::utf32le(header + L"1 item\nfile /a\n"),
         Read{2, {{0, L"/a"}}}},
        {"count after blanks", test::utf32le(header + L" \t1\nfile /a\n"), Read{2, {{0, L"/a"}}}},
        {"empty line before count 0", test::utf32le(header + L"\n0\n"), Read{2, {}}},
        // The first item line follows line 7, the empty one: it holds the
        // count, and its path would come from the next line.
        {"empty line before count 1", test::utf32le(header + L"\n1\nfile /a\n"),
         L"Line 8: " + noSpace},
        {"negative count", test::utf32le(header + L"-5\nfile /a\n"), Read{2, {}}},
        {"count not a number", test::utf32le(header + L"many\n"), L"Line 7: " + noCount},
        {"count missing", test::utf32le(header), L"Line 7: " + cut},
        {"count too large for an int", test::utf32le(header + L"99999999999\n"),
         L"Line 7: " + noCount},
        {"count too small for an int", test::utf32le(header + L"-2147483649\n"),
         L"Line 7: " + noCount},

        // Exactly the announced items; nothing after them is read.
        {"count 1 without LF", test::utf32le(header + L"1"),
         L"Line 8: the log ends here; items announced on line 7: 1."},
        {"count 1, no item", test::utf32le(header + L"1\n"),
         L"Line 8: the log ends here; items announced on line 7: 1."},
        {"count 2, one item", test::utf32le(header + L"2\nfile /x\n"),
         L"Line 9: the log ends here; items announced on line 7: 2."},
        {"count 1, two item lines", test::utf32le(header + L"1\nfile /a\nfile /b\n"),
         Read{2, {{0, L"/a"}}}},
        {"count 0, an item line", test::utf32le(header + L"0\nfile /a\n"), Read{2, {}}},
        {"text after the last item", test::utf32le(header + L"1\nfile /a\nnot an item\n\x01"),
         Read{2, {{0, L"/a"}}}},
        {"empty line after the last item", test::utf32le(header + L"1\nfile /a\n\n"),
         Read{2, {{0, L"/a"}}}},

        // An item line: the keyword is the first word after any white space
        // and empty lines; the path runs from the first space of the line
        // to its LF.
        {"empty line before an item", test::utf32le(header + L"1\n\nfile /a\n"),
         Read{2, {{0, L"/a"}}}},
        {"empty line where the last item is expected", test::utf32le(header + L"2\nfile /a\n\n"),
         L"Line 9: an empty line where an item is expected."},
        {"only blanks where an item is expected", test::utf32le(header + L"1\n   \n"),
         L"Line 8: an empty line where an item is expected."},
        {"line of blanks before an item", test::utf32le(header + L"1\n   \nfile /a\n"),
         L"Line 8: " + blankPath},
        {"tab before the keyword", test::utf32le(header + L"1\n\tfile /x\n"),
         Read{2, {{0, L"/x"}}}},
        {"blank before the keyword", test::utf32le(header + L"1\n file /x\n"),
         Read{2, {{0, L"file /x"}}}},
        {"tab after the keyword, a space later", test::utf32le(header + L"1\nfile\t/x y\n"),
         Read{2, {{0, L"y"}}}},
        {"path with spaces", test::utf32le(header + L"1\nfile /opt/my app/read me.txt\n"),
         Read{2, {{0, L"/opt/my app/read me.txt"}}}},
        {"path with blanks around it", test::utf32le(header + L"1\nfile  /a \n"),
         Read{2, {{0, L" /a "}}}},
        {"path with CR before its LF", test::utf32le(header + L"1\nfile /x\r\n"),
         Read{2, {{0, L"/x\r"}}}},
        {"path longer than 511", test::utf32le(header + L"1\nfile " + longPath + L"\n"),
         Read{2, {{0, longPath}}}},
        {"non-ASCII path", test::utf32le(header + L"1\nfile /opt/\u0436\u00e9\U0001F600\n"),
         Read{2, {{0, L"/opt/\u0436\u00e9\U0001F600"}}}},
        {"every keyword",
         test::utf32le(
             header +
             L"6\nfile /f\ndirectory /d\nrecursivedirectory /r\nregistrykey K\nntservice S\n"
             L"pathentry P\n"),
         Read{2, {{0, L"/f"}, {1, L"/d"}, {2, L"/r"}, {3, L"K"}, {4, L"S"}, {5, L"P"}}}},
        {"duplicate item", test::utf32le(header + L"2\nfile /opt/x\nfile /opt/x\n"),
         Read{2, {{0, L"/opt/x"}}}},
        {"same path, two kinds", test::utf32le(header + L"2\nfile /opt/x\ndirectory /opt/x\n"),
         Read{2, {{0, L"/opt/x"}, {1, L"/opt/x"}}}},
        // Refused where a forward search for the space would take the path
        // from a later line: one line's keyword is never given another
        // line's path.
        {"item line without space", test::utf32le(header + L"1\nfile\n"), L"Line 8: " + noSpace},
        {"item line without space, a space later", test::utf32le(header + L"1\nfile\n/x y\n"),
         L"Line 8: " + noSpace},
        {"recursive keyword without path, a file item after it",
         test::utf32le(header + L"2\nrecursivedirectory\nfile /opt/p/a.txt\n"),
         L"Line 8: " + noSpace},
        {"keyword and tab only", test::utf32le(header + L"1\nfile\t/x\n"), L"Line 8: " + noSpace},
        {"CR after a keyword alone", test::utf32le(header + L"1\nfile\r\n"), L"Line 8: " + noSpace},
        {"keyword without LF", test::utf32le(header + L"1\nfile"), L"Line 8: " + cut},
        {"item line without LF", test::utf32le(header + L"1\nfile /x"), L"Line 8: " + cut},
        {"keyword with capital", test::utf32le(header + L"1\nFile /x\n"),
         L"Line 8: unknown item keyword 'File'."},
        {"unknown keyword", test::utf32le(header + L"1\nfolder /x\n"),
         L"Line 8: unknown item keyword 'folder'."},
        {"keyword with suffix", test::utf32le(header + L"1\nfiles /x\n"),
         L"Line 8: unknown item keyword 'files'."},
        {"keyword of 600 characters",
         test::utf32le(header + L"1\n" + std::wstring(600, L'k') + L" /x\n"),
         L"Line 8: unknown item keyword '" + std::wstring(600, L'k') + L"'."},
        // A path of blanks would name the whole product directory.
        {"empty path", test::utf32le(header + L"1\nfile \n"), L"Line 8: " + blankPath},
        {"path of blanks", test::utf32le(header + L"1\nrecursivedirectory  \t \n"),
         L"Line 8: " + blankPath},
        {"empty path, valid item before", test::utf32le(header + L"2\nfile /a\ndirectory \n"),
         L"Line 9: " + blankPath},
    };
    for (const Row& row : rows) {
        // A fresh Logger for each row keeps the items and header of one row from hiding a fault in
        // the next.
        Logger logger;
        const std::optional<std::wstring> error = load(logger, row.bytes);
        // get_if returns null when the row holds a Read, so this branch is taken only by rows that
        // expect a refusal.
        if (const auto* reason = std::get_if<std::wstring>(&row.outcome)) {
            // An empty optional is unequal to any string, so a log that loads although it should
            // be refused fails here too.
            EXPECT_EQ(error, corruptText(wideLogPath) + L"\n" + *reason) << row.rule;
            continue;
        }
        // Cannot throw: the variant has two alternatives and the other one was handled above.
        const Read& read = std::get<Read>(row.outcome);
        // Fatal on purpose, since the values below mean nothing after a failed load. It leaves the
        // whole test, so rows after the failing one are not run.
        ASSERT_EQ(error, std::nullopt) << row.rule;
        EXPECT_EQ(logger.getProductName(), read.productName) << row.rule;
        EXPECT_EQ(logger.getLanguage(), read.language) << row.rule;
        // Must stop the test on a mismatch, because the loop below indexes the loaded items by the
        // expected size and would run past a shorter list.
        ASSERT_EQ(logger.getItemCount(), static_cast<int>(read.items.size())) << row.rule;
        for (std::size_t i = 0; i < read.items.size(); ++i) {
            // Compared by position, so the order of the log is checked along with the contents. In
            // the duplicate row, two announced lines must leave one item.
            EXPECT_EQ(logger.getItems()[i].kind, read.items[i].kind) << row.rule << " item " << i;
            EXPECT_EQ(logger.getItems()[i].path, read.items[i].path) << row.rule << " item " << i;
        }
    }
}

TEST_F(LoggerTest, ReadsTheHeaderLines) {
    Logger logger;
    ASSERT_EQ(
        load(logger, test::utf32le(kSig + L"My \u00e9 Product\naux\n/opt/p/hook.so\nres\n5\n0\n")),
        std::nullopt);
    EXPECT_EQ(logger.getProductName(), L"My \u00e9 Product");
    // The optional fields are returned as pointers that are null when absent, so each is asserted
    // before it is dereferenced.
    ASSERT_NE(logger.getAuxiliaryText(), nullptr);
    EXPECT_EQ(*logger.getAuxiliaryText(), L"aux");
    ASSERT_NE(logger.getHookLibrary(), nullptr);
    EXPECT_EQ(*logger.getHookLibrary(), L"/opt/p/hook.so");
    ASSERT_NE(logger.getReservedText(), nullptr);
    EXPECT_EQ(*logger.getReservedText(), L"res");
    EXPECT_EQ(logger.getLanguage(), 5);

    // Empty lines: an empty (present) name, everything else absent.
    Logger empty(L"old", L"old aux");
    // The old auxiliary text and hook are set first so that a null afterwards proves the load
    // cleared them, not merely that they were never filled.
    empty.setHookLibrary(L"old hook");
    ASSERT_EQ(load(empty, test::utf32le(kSig + L"\n\n\n\n2\n0\n")), std::nullopt);
    // The getter throws for an absent name, so an empty result shows that the name is stored and
    // merely empty, unlike the other text fields.
    EXPECT_EQ(empty.getProductName(), L"");
    EXPECT_EQ(empty.getAuxiliaryText(), nullptr);
    EXPECT_EQ(empty.getHookLibrary(), nullptr);
    EXPECT_EQ(empty.getReservedText(), nullptr);
}

// A load must start from an empty list rather than merge into the present one, and must overwrite
// the name and language set beforehand.
TEST_F(LoggerTest, LoadReplacesItemsAndHeader) {
    Logger logger(L"Old", nullptr);
    logger.setLanguage(7);
    logger.addItem(KindFile, L"/old/a", 1);
    // This path is in the log as well. Were the old items kept, the duplicate would be dropped and
    // the list would hold two items with /old/a first; the checks for one item, /new/a, exclude
    // that.
    logger.addItem(KindFile, L"/new/a", 1);
    ASSERT_EQ(load(logger, test::utf32le(kSig + L"New\n\n\n\n2\n1\nfile /new/a\n")), std::nullopt);
    EXPECT_EQ(logger.getProductName(), L"New");
    EXPECT_EQ(logger.getLanguage(), 2);
    ASSERT_EQ(logger.getItemCount(), 1);
    EXPECT_EQ(logger.getItems()[0].path, L"/new/a");
}

TEST_F(LoggerTest, FailedLoadKeepsWhatWasStored) {
    // The header up to the language is stored; the count fails, so the old
    // items were never cleared.
    Logger logger(L"Old", nullptr);
    // Marks the list, so that its survival shows the items are dropped only after the count has
    // been read.
    logger.addItem(KindFile, L"/old", 1);
    EXPECT_EQ(load(logger, test::utf32le(kSig + L"New\naux\n\n\n4\nnone\n")),
              corruptText(wideLogPath) + L"\nLine 7: the item count is not a number.");
    EXPECT_EQ(logger.getProductName(), L"New");
    EXPECT_EQ(logger.getLanguage(), 4);
    ASSERT_EQ(logger.getItemCount(), 1);
    EXPECT_EQ(logger.getItems()[0].path, L"/old");

    // A bad third item: the two before it stay.
    EXPECT_EQ(load(logger, test::utf32le(kSig + L"P\n\n\n\n2\n3\nfile /a\nfile /b\nfile\n")),
              corruptText(wideLogPath) + L"\nLine 10: no space between the keyword and the path.");
    ASSERT_EQ(logger.getItemCount(), 2);
    EXPECT_EQ(logger.getItems()[1].path, L"/b");
}

// Covers files that fail before any text is parsed. The message then carries the path and the
// system's reason, with no line number.
TEST_F(LoggerTest, UnreadableLogs) {
    Logger logger;
    {
        File missing(dir / "absent.log");
        try {
            logger.load(missing);
            // ADD_FAILURE records the failure and goes on without throwing, so the handler below
            // cannot swallow it. It is reached only if load returns normally.
            ADD_FAILURE() << "no error for a missing log";
        } catch (const FatalError& e) {
            EXPECT_EQ(std::wstring(e.getMessage()),
                      unreadableText(pathOf(dir / "absent.log"), systemReason(ENOENT)));
        }
    }
    {
        // A directory has a size but cannot be read.
        File directory(dir.path());
        // Opening a directory for reading succeeds on Linux; it is the read that fails, with
        // EISDIR. The error therefore has to be taken from the read and not just from the open.
        try {
            logger.load(directory);
            ADD_FAILURE() << "no error for a directory";
        } catch (const FatalError& e) {
            EXPECT_EQ(std::wstring(e.getMessage()),
                      unreadableText(pathOf(dir.path()), systemReason(EISDIR)));
        }
    }
    {
        // 2 GiB and more is refused before anything is read; the file is
        // sparse, so it costs no disk space.
        const std::string big = dir / "big.log";
        // The descriptor is used only to set the size and is closed before the load opens the path
        // on its own.
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Extends the empty file to 2^31 = 2147483648 bytes, one more than a signed 32-bit integer
        // can hold. The off_t operand matters: shifting a plain int 1 by 31 would not give that
        // positive value.
        ASSERT_EQ(::ftruncate(fd, off_t{1} << 31), 0);
        ::close(fd);
        File file(big);
        try {
            logger.load(file);
            ADD_FAILURE() << "no error for a 2 GiB log";
        } catch (const FatalError& e) {
            // EFBIG is the reason expected for the size limit, even though no system call on this
            // file has to return it.
            EXPECT_EQ(std::wstring(e.getMessage()),
                      unreadableText(pathOf(big), systemReason(EFBIG)));
        }
    }
    // Not regular files: refused before opening, so a FIFO without a writer
    // cannot block the load.
    const std::string fifo = dir / "fifo.log";
    // Opening a FIFO for reading waits for a writer, so if the type were checked only after
    // opening, this test would hang instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // /dev/zero is the opposite case: it opens at once but its data has no end, so reading until
    // end of file would not finish.
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        File file(path);
        try {
            logger.load(file);
            ADD_FAILURE() << "no error for " << path;
        } catch (const FatalError& e) {
            // The reason here is a fixed English text and not one taken from systemReason, as no
            // error number belongs to it.
            EXPECT_EQ(std::wstring(e.getMessage()),
                      unreadableText(pathOf(path), L"Not a regular file"))
                << path;
        }
    }
}

// Needs a process without special rights, since root can read a file whatever its mode. The load
// therefore runs in a child that gives up its identity, which leaves the test process and its
// later tests unaffected.
TEST_F(LoggerTest, UnreadableForTheUserIsError102) {
    writeFile(logPath, test::utf32le(kSig + L"P\n\n\n\n2\n0\n"));
    // Readable by the owner alone, so the other user is refused when opening the file.
    ASSERT_EQ(::chmod(logPath.c_str(), 0600), 0);
    // Keeps the directory searchable for others. Otherwise the same EACCES could come from the
    // path, and the mode of the log itself would not be tested.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // The child reports through its exit status: 0 for the expected message, 10 if the user could
    // not be changed, 11 for another message and 12 if the load succeeded. The parent checks only
    // this number, so the distinct codes tell where it went wrong.
    const int status = test::runInChild([&]() {
        if (!test::becomeNobody()) {
            return 10;
        }
        Logger logger;
        File file(logPath);
        try {
            logger.load(file);
        } catch (const FatalError& e) {
            return std::wstring(e.getMessage()) == unreadableText(wideLogPath, systemReason(EACCES))
                       ? 0
                       : 11;
        }
        return 12;
    });
    EXPECT_EQ(status, 0);
}

// A load opens and closes the file itself, on success and on failure. The caller's File can then
// be used again without a close in between.
TEST_F(LoggerTest, LoadLeavesTheFileClosed) {
    writeFile(logPath, test::utf32le(kSig + L"P\n\n\n\n2\n0\n"));
    File file(logPath);
    Logger logger;
    logger.load(file);
    EXPECT_EQ(file.close(), 1);  // not open any more
    writeFile(logPath, test::utf32le(kSig + L"P\n\n\n\n2\nx\n"));
    // The count 'x' fails after the file has been opened and read, so this takes the path on which
    // an exception leaves load; the close below must again find nothing open.
    EXPECT_THROW(logger.load(file), FatalError);
    EXPECT_EQ(file.close(), 1);
    writeFile(logPath, test::utf32le(kSig + L"Q\n\n\n\n2\n0\n"));
    logger.load(file);  // the same object loads again
    EXPECT_EQ(logger.getProductName(), L"Q");
}

// Round trip with the writer: encodeInstallLog makes the bytes and Logger must give back the same
// items in the same order.
TEST_F(LoggerTest, ReadsALargeLogAcrossBufferBoundaries) {
    // Enough items that the text spans many read chunks, with paths of every
    // length so that lines straddle chunk boundaries at every offset.
    std::vector<InstallLogEntry> items;
    // For i = 40 this gives kind 1 and the path /opt/app/xxx40, as 40 % 3 = 1 and 40 % 37 = 3. The
    // number at the end makes each path unique; without it duplicates would be dropped and the
    // count below would not match. The shortest line has 16 units, or 64 bytes, so 60000 lines
    // take more than 3.8 million bytes.
    for (int i = 0; i < 60000; ++i) {
        items.push_back({i % 3, L"/opt/app/" +
                                    std::wstring(static_cast<std::size_t>(i % 37), L'x') +
                                    std::to_wstring(i)});
    }
    InstallLogHeader header;
    header.productName = L"Big";
    writeFile(logPath, encodeInstallLog(header, items));
    Logger logger;
    File file(logPath);
    logger.load(file);
    ASSERT_EQ(logger.getItemCount(), static_cast<int>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Stops at the first difference, because one lost or doubled character could otherwise
        // report thousands of items.
        ASSERT_EQ(logger.getItems()[i].path, items[i].path) << i;
        ASSERT_EQ(logger.getItems()[i].kind, items[i].kind) << i;
    }
}

// Misuse by the calling code raises AssertionFailedError, not the FatalError used for bad logs.
// The whole text is compared, including the file and the number in it.
TEST_F(LoggerTest, AssertionTexts) {
    Logger logger;
    try {
        // A default-constructed Logger has no product name, which is not the same as an empty one.
        logger.getProductName();
        ADD_FAILURE() << "no assertion for an absent product name";
    } catch (const AssertionFailedError& e) {
        EXPECT_STREQ(e.getMessage(), L"ASSERT: file src/kernel/logger, line 647");
    }
    // The nearest values outside the valid kinds 0 to 5.
    for (int kind : {-1, 6}) {
        try {
            logger.addItem(kind, L"/x", 1);
            ADD_FAILURE() << "no assertion for kind " << kind;
        } catch (const AssertionFailedError& e) {
            EXPECT_STREQ(e.getMessage(), L"ASSERT: file src/kernel/logger, line 183");
        }
    }
    // The kind must be checked before anything is stored, so a refused item leaves the list as it
    // was.
    EXPECT_EQ(logger.getItemCount(), 0);
}

// Uses the Logger without any file: defaults, the place where items are inserted, duplicates, the
// path list, and setting or removing optional fields.
TEST_F(LoggerTest, ModelOperations) {
    Logger logger(L"P", L"aux");
    EXPECT_EQ(logger.getProductName(), L"P");
    EXPECT_EQ(*logger.getAuxiliaryText(), L"aux");
    EXPECT_EQ(logger.getHookLibrary(), nullptr);
    EXPECT_EQ(logger.getReservedText(), nullptr);
    EXPECT_EQ(logger.getLanguage(), 1);
    EXPECT_TRUE(logger.getFileAndDirectoryPaths().empty());

    // The last argument chooses the end: 1 appends and 0 puts the item in front. The list grows as
    // /a, then /a /b, then /c /a /b.
    logger.addItem(KindFile, L"/a", 1);
    logger.addItem(KindFile, L"/b", 1);
    logger.addItem(KindFile, L"/c", 0);
    logger.addItem(KindFile, L"/a", 0);  // duplicate, either end
    logger.addItem(KindFile, L"/b", 1);
    // The two repeats are ignored and not moved: had /a been put in front again, it would now
    // stand before /c.
    ASSERT_EQ(logger.getItemCount(), 3);
    EXPECT_EQ(logger.getItems()[0].path, L"/c");
    EXPECT_EQ(logger.getItems()[1].path, L"/a");
    EXPECT_EQ(logger.getItems()[2].path, L"/b");

    // Exact comparison: case and a trailing slash make another item.
    logger.addItem(KindFile, L"/A", 1);
    logger.addItem(KindFile, L"/a/", 1);
    // Three items plus /A and /a/ make five; neither counts as equal to /a.
    EXPECT_EQ(logger.getItemCount(), 5);

    logger.clearItems();
    EXPECT_EQ(logger.getItemCount(), 0);
    logger.addItem(KindFile, L"/a", 1);
    logger.addItem(KindRecursiveDirectory, L"/b", 1);
    logger.addItem(KindDirectory, L"/c", 1);
    logger.addItem(KindRegistryKey, L"K", 1);
    EXPECT_EQ(logger.getItemCount(), 4);
    // Two of the four items appear: the recursive directory and the registry key are left out. /c
    // comes before /a although it was added later, so callers must not expect the order of adding.
    EXPECT_EQ(logger.getFileAndDirectoryPaths(), (std::vector<std::wstring>{L"/c", L"/a"}));

    // A null pointer makes the name absent again, so the getter throws as it does for a new
    // Logger.
    logger.setProductName(nullptr);
    EXPECT_THROW(logger.getProductName(), AssertionFailedError);
    logger.setHookLibrary(L"/h.so");
    EXPECT_EQ(*logger.getHookLibrary(), L"/h.so");
    // Null removes the hook library, but its getter then returns null where the product name's
    // getter throws.
    logger.setHookLibrary(nullptr);
    EXPECT_EQ(logger.getHookLibrary(), nullptr);
}

}  // namespace
}  // namespace uninstall
