// SPDX-License-Identifier: MIT
// The informational options, the dry run, a rollback that stops at an item,
// and the progress line on a terminal.
#include <clocale>

#include "harness.h"
#include "util/language.h"
#include "util/messages.h"

namespace uninstall::test {
namespace {

// The closing sentence in English for the product name Foo. Tests that compare it with the whole
// output also prove that nothing else was printed.
const std::string kDone = "All components of Foo were successfully removed from your computer.\n";

// The English usage text as the catalogue holds it, ended by a line feed.
std::string englishUsage() {
    // The language is selected in the test's own process, so the expected text follows the
    // catalogue and need not be edited here when the usage text changes.
    uninstall::selectLanguage(uninstall::lang::English);
    std::wstring text = uninstall::formatMessage(uninstall::msg::Usage);
    // Each wide character is narrowed to one char, which keeps its value only for ASCII. A
    // translated text would come out mangled.
    std::string out(text.begin(), text.end());  // the English text is ASCII
    // The empty check has to come first, because back() on an empty string is undefined. An empty
    // text becomes a single line feed.
    if (out.empty() || out.back() != '\n') {
        out.push_back('\n');
    }
    return out;
}

// The product gets a file but no log, so an option that tried to read the log first would fail
// here instead of printing its text with status 0.
TEST(Options, HelpAndVersionNeedNoLog) {
    const std::string version = std::string("uninstall ") + UNINSTALL_VERSION +
                                "\nCopyright (c) 2026 The uninstall authors\nLicense: MIT\n";
    const std::string usage = englishUsage();
    // The first informational option decides: "--version --help" prints the version and "--help
    // --version" the usage. Neither -batch nor --dry-run changes that, whether it stands before or
    // after.
    const struct {
        std::vector<std::string> args;
        // A reference to the local strings above, so `usage` and `version` must outlive the table.
        const std::string& expected;
    } cases[] = {
        {{"--help"}, usage},
        {{"--version"}, version},
        {{"-batch", "--help"}, usage},
        {{"--dry-run", "--version", "-batch"}, version},
        {{"--version", "--help"}, version},
        {{"--help", "--version"}, usage},
    };
    for (const auto& c : cases) {
        // Each case gets a product of its own, so one that wrongly removed a.txt could not spoil
        // the next.
        Product product;
        product.addFile("a.txt");
        RunOptions options;
        options.args = c.args;
        Result r = run(product.exe(), options, "yes\n");
        const std::string label = ::testing::PrintToString(c.args);
        EXPECT_EQ(r.status, 0) << label << r;
        EXPECT_EQ(r.out, c.expected) << label;
        EXPECT_TRUE(product.has("a.txt")) << label;
    }
}

// A mistyped option must never change what is removed: every argument that
// begins with '-' and is no option word stops the run before the log is
// read, whatever else the command line holds.
TEST(Options, UnknownOptionsStopTheRun) {
    // Option words match exactly: a second dash, another case or an added "=1" makes an unknown
    // option. One unknown option outweighs a valid --help before it, and of several the first is
    // named, so "foo -x -y" reports -x and passes over foo.
    const struct {
        std::vector<std::string> args;
        // The option as the message shows it, with what cannot be printed replaced by question
        // marks. In "-\x1b[2J\n" the escape and the line feed each become one; in the last case
        // the valid pair C3 A9 stays and the lone lead byte E0 is replaced.
        std::string named;
    } cases[] = {
        {{"-batchx"}, "-batchx"},
        {{"--batch"}, "--batch"},
        {{"-Batch"}, "-Batch"},
        {{"-batch=1"}, "-batch=1"},
        {{"--dryrun"}, "--dryrun"},
        {{"-batch", "--dryrun"}, "--dryrun"},
        {{"--help=1"}, "--help=1"},
        {{"--help", "-h"}, "-h"},
        {{"-"}, "-"},
        {{"---"}, "---"},
        {{"foo", "-x", "-y"}, "-x"},
        {{"-x", "--", "-y"}, "-x"},
        {{"-\x1b[2J\n"}, "-?[2J?"},
        {{"--d\xc3\xa9j\xe0"}, "--d\xc3\xa9j?"},
    };
    for (const auto& c : cases) {
        Product product;
        sampleProduct(product);
        RunOptions options;
        options.args = c.args;
        Result r = run(product.exe(), options, "yes\n");
        const std::string label = ::testing::PrintToString(c.args);
        // 255 marks a run that was refused outright. Items that the checks find impossible to
        // remove give 1 instead.
        EXPECT_EQ(r.status, 255) << label << r;
        EXPECT_EQ(r.out,
                  "Severe error: Unknown option '" + c.named + "'. Try 'uninstall --help'.\n")
            << label;
        EXPECT_TRUE(sampleIntact(product)) << label;
    }
}

// The error is in the locale's language, and comes before the log is looked
// at: there is none here.
TEST(Options, UnknownOptionInTheLocalesLanguage) {
    Product product;
    RunOptions options;
    options.env = {{"LC_ALL", "de_DE.UTF-8"}};
    options.args = {"--batch"};
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 255) << r;
    EXPECT_EQ(r.out,
              "Schwerwiegender Fehler: Unbekannte Option '--batch'. Siehe 'uninstall --help'.\n");
}

// Text that could not be written is no answer a script may trust.
TEST(Options, HelpAndVersionReportAFailedWrite) {
    // Every write to /dev/full fails with "no space left". Buffered output may meet that error
    // only when it is flushed, so a program that ignores the result of the flush would still end
    // with status 0. The message is expected on standard error, since standard output is what
    // failed.
    for (const char* option : {"--help", "--version"}) {
        Product product;
        RunOptions options;
        options.args = {option};
        options.stdoutFile = "/dev/full";
        Result r = run(product.exe(), options);
        EXPECT_EQ(r.status, 255) << option << r;
        EXPECT_EQ(r.err, "Severe error: Cannot write the output: No space left on device\n")
            << option;
    }
}

TEST(Options, DryRunListsTheItemsInRemovalOrderAndRemovesNothing) {
    Product product;
    sampleProduct(product);
    RunOptions options;
    options.args = {"--dry-run"};
    Result r = run(product.exe(), options, "yes\n");
    EXPECT_EQ(r.status, 0) << r;
    const std::string root = product.dir().string();
    // The entries of sub come before sub itself, because a directory can only be removed once it
    // is empty. For the same reason the product directory comes last, after the uninstaller and
    // the log.
    EXPECT_EQ(r.out, "file " + root + "/sub/link\nfile " + root + "/sub/b.txt\ndirectory " + root +
                         "/sub\nfile " + root + "/a.txt\nfile " + root + "/uninstall\nfile " +
                         root + "/install.log\ndirectory " + root + "\n");
    EXPECT_TRUE(sampleIntact(product));
}

TEST(Options, DryRunOfACorruptLogFails) {
    Product product;
    // Seven bytes are no whole number of four-byte characters, and the first four, read as
    // little-endian, give 0x62726167, far above the last code point 0x10FFFF.
    product.writeLogBytes("garbage");
    RunOptions options;
    options.args = {"--dry-run"};
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 255) << r;
    EXPECT_EQ(r.out, "Severe error: Installation log file " + product.logPath().string() +
                         " corrupted\nLine 1: the text is not UTF-32LE.\n");
}

// Item kinds the uninstaller cannot remove are found by the checks, listed
// last logged first with why, and nothing is removed.
TEST(Options, KindsThatCannotBeRemovedBlockTheRun) {
    Product product;
    product.addDir("full");
    product.addFile("full/inside.txt");
    product.addFile("second.txt");
    Log log;
    // Only the two middle items are of a kind that blocks. The directory still holds a file the
    // log does not name, yet that must not be reported as an obstacle.
    log.items = {{L"directory", product.wide("full")},
                 {L"registrykey", L"HKEY_LOCAL_MACHINE\\Software\\Foo"},
                 {L"ntservice", L"FooService"},
                 {L"file", product.wide("second.txt")}};
    product.writeLog(log);
    for (const char* mode : {"--dry-run", "-batch"}) {
        RunOptions options;
        options.args = {mode};
        Result r = run(product.exe(), options);
        EXPECT_EQ(r.status, 1) << mode << r;
        // The expected text runs from the heading to the blank line after the second entry, so a
        // further entry for `full` or second.txt would break the match.
        EXPECT_NE(r.out.find("Severe error: Cannot delete the following files:\n\n"
                             "FooService (items of kind ntservice cannot be removed on this "
                             "system)\n"
                             "HKEY_LOCAL_MACHINE\\Software\\Foo (items of kind registrykey "
                             "cannot be removed on this system)\n\n"),
                  std::string::npos)
            << mode << r;
        EXPECT_TRUE(product.has("full/inside.txt")) << mode;
        EXPECT_TRUE(product.has("second.txt")) << mode;
    }
}

TEST(Options, ProgressLineOnATerminal) {
    Product product;
    sampleProduct(product);
    RunOptions options;
    options.args = {"-batch"};
    Result r = runOnTerminal(product.exe(), options);
    EXPECT_EQ(r.status, 0) << r;
    // The sample has seven entries, the same ones the dry run lists: two in sub, sub itself,
    // a.txt, the uninstaller, the log and the product directory. A finished count therefore reads
    // 7/7.
    const std::size_t bar = r.out.find("7/7");
    ASSERT_NE(bar, std::string::npos) << r;
    EXPECT_NE(r.out.find('\r'), std::string::npos) << r;
    // The terminal turns each line feed into CR LF on output, which is why this text differs from
    // kDone.
    const std::string closing =
        "All components of Foo were successfully removed from your computer.\r\n";
    ASSERT_GE(r.out.size(), closing.size()) << r;
    EXPECT_EQ(r.out.substr(r.out.size() - closing.size()), closing) << r;
    EXPECT_LT(bar, r.out.size() - closing.size());
    EXPECT_FALSE(pathExists(product.dir()));
}

TEST(Options, NoProgressLineWhenOutputIsNotATerminal) {
    Product product;
    sampleProduct(product);
    RunOptions options;
    options.args = {"-batch"};
    Result r = run(product.exe(), options);
    // The whole output is compared, so even one stray counter or carriage return would fail the
    // test.
    EXPECT_EQ(r.out, kDone);
}

}  // namespace
}  // namespace uninstall::test
