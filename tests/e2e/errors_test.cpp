// SPDX-License-Identifier: MIT
// Runs that an error stops before anything is removed.
#include "harness.h"

namespace e2e {
namespace {

TEST(Errors, MissingLogNamesItsAbsolutePath) {
    Product product;
    product.addFile("a.txt");
    RunOptions options;
    options.cwd = "/tmp";
    Result r = run(product.exe(), options, "yes\n");
    EXPECT_EQ(r.status, 255) << r;
    EXPECT_EQ(r.out, "Severe error: Unable to read file " + product.logPath().string() + "\n");
    EXPECT_TRUE(product.has("a.txt"));
}

// The first line names the log, the second the line at fault and why.
TEST(Errors, CorruptLogsSayWhere) {
    const std::string signature = utf32le(L"Install Log File, v2.2\n");
    const std::string header = signature + utf32le(L"Foo\n\n\n\n2\n");
    std::string utf16;
    for (char c : std::string_view("Install Log File, v2.2\nFoo\n\n\n\n2\n0\n")) {
        utf16 += std::string{c, '\0'};
    }
    const struct {
        const char* name;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"empty file", "", "Line 1: the signature 'Install Log File, v2.2' is missing."},
        {"another text", utf32le(L"Hello\n"),
         "Line 1: the signature 'Install Log File, v2.2' is missing."},
        {"wrong version", utf32le(L"Install Log File, v2.1\nFoo\n\n\n\n2\n0\n"),
         "Line 1: unknown signature 'Install Log File, v2.1', expected 'Install Log File, v2.2'."},
        {"UTF-8 instead of UTF-32", "Install Log File, v2.2\nFoo\n\n\n\n2\n0\n",
         "Line 1: the text is not UTF-32LE."},
        {"UTF-16 instead of UTF-32", utf16, "Line 1: the text is not UTF-32LE."},
        {"byte-order mark", std::string("\xff\xfe\0\0", 4) + header + utf32le(L"0\n"),
         "Line 1: a byte-order mark precedes the signature."},
        {"CR LF line ends", utf32le(L"Install Log File, v2.2\r\nFoo\r\n\r\n\r\n\r\n2\r\n0\r\n"),
         "Line 1: CR before LF; lines must end with LF alone."},
        {"CR in a later line", signature + utf32le(L"Foo\n\n\n\n2\r\n0\n"),
         "Line 6: CR before LF; lines must end with LF alone."},
        {"stray bytes after the signature", signature + "ab",
         "Line 2: the log ends before this line is complete."},
        {"header line without LF", signature + utf32le(L"Foo\n\n"),
         "Line 4: the log ends before this line is complete."},
        {"language not a number", signature + utf32le(L"Foo\n\n\n\nEnglish\n0\n"),
         "Line 6: the language code is not a number."},
        {"language code 0", signature + utf32le(L"Foo\n\n\n\n0\n0\n"),
         "Line 6: language code 0 is not between 1 and 10."},
        {"language code 11", signature + utf32le(L"Foo\n\n\n\n11\n0\n"),
         "Line 6: language code 11 is not between 1 and 10."},
        {"count not a number", header + utf32le(L"many\n"),
         "Line 7: the item count is not a number."},
        {"count missing", header, "Line 7: the log ends before this line is complete."},
        {"count negative", header + utf32le(L"-1\n"), "Line 7: the item count is negative: -1."},
        {"fewer items than counted", header + utf32le(L"2\nfile /tmp/nothing-here\n"),
         "Line 9: the log ends here; items announced on line 7: 2."},
        {"more items than counted", header + utf32le(L"1\nfile /tmp/a\nfile /tmp/b\n"),
         "Line 9: text after the last item; items announced on line 7: 1."},
        {"empty item line", header + utf32le(L"2\nfile /tmp/a\n\n"),
         "Line 9: an empty line where an item is expected."},
        {"no space after the keyword", header + utf32le(L"1\nfile\n"),
         "Line 8: no space between the keyword and the path."},
        {"keyword in the wrong case", header + utf32le(L"1\nFile /tmp/x\n"),
         "Line 8: unknown item keyword 'File'."},
        {"unknown keyword", header + utf32le(L"1\nfolder /tmp/x\n"),
         "Line 8: unknown item keyword 'folder'."},
        {"empty path", header + utf32le(L"1\ndirectory \n"),
         "Line 8: the path is empty or only blanks."},
        {"item line without LF", header + utf32le(L"1\nfile /tmp/x"),
         "Line 8: the log ends before this line is complete."},
    };
    for (const auto& c : cases) {
        Product product;
        product.addFile("a.txt");
        product.writeLogBytes(c.bytes);
        Result r = run(product.exe(), {}, "yes\n");
        EXPECT_EQ(r.status, 255) << c.name << r;
        EXPECT_EQ(r.out, "Severe error: Installation log file " + product.logPath().string() +
                             " corrupted\n" + c.reason + "\n")
            << c.name;
        EXPECT_TRUE(product.has("a.txt")) << c.name;
    }
}

// The reason is in the language of the error: the locale's, since the log's
// own language is never reached.
TEST(Errors, CorruptLogReasonInTheLocalesLanguage) {
    Product product;
    product.writeLogBytes(utf32le(L"Install Log File, v2.2\nFoo\n\n\n\n42\n0\n"));
    RunOptions options;
    options.env = {{"LC_ALL", "de_DE.UTF-8"}};
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 255) << r;
    EXPECT_EQ(r.out, "Schwerwiegender Fehler: Installationsprotokoll " +
                         product.logPath().string() +
                         " ist besch\xc3\xa4"
                         "digt\nZeile 6: Der Sprachcode 42 liegt nicht zwischen 1 "
                         "und 10.\n");
}

// The system refuses the rollback thread: reported with the error code,
// nothing removed.
TEST(Errors, ThreadCreationRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to switch to an unprivileged account";
    }
    Product product;
    // Passes the checks as that user, who may change the product directory.
    ASSERT_EQ(::chown(product.dir().c_str(), kNobody, kNobody), 0);
    product.addFile("a.txt", "x", 0666);
    Log log;
    log.items = {{L"file", product.wide("a.txt")}};
    product.writeLog(log);
    RunOptions options;
    options.args = {"-batch"};
    options.unprivileged = true;
    options.noNewThreads = true;
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 255) << r;
    EXPECT_EQ(r.out, "Severe error: Fatal error: unable to create thread (error 1:11)\n");
    EXPECT_TRUE(product.has("a.txt"));
}

}  // namespace
}  // namespace e2e
