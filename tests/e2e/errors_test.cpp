// SPDX-License-Identifier: MIT
// Runs that an error stops before anything is removed.
#include "harness.h"

namespace uninstall::test {
namespace {

TEST(Errors, MissingLogNamesItsAbsolutePathAndWhy) {
    Product product;
    product.addFile("a.txt");
    RunOptions options;
    options.cwd = "/tmp";
    Result r = run(product.exe(), options, "yes\n");
    EXPECT_EQ(r.status, 255) << r;
    EXPECT_EQ(r.out, "Severe error: Unable to read file " + product.logPath().string() +
                         "\nNo such file or directory\n");
    EXPECT_TRUE(product.has("a.txt"));
}

// A corrupt log is refused before anything is removed, with two lines: the
// log, and the line at fault with what is wrong there. Every reading rule
// has its row in the Logger's tests; these are the printed form.
TEST(Errors, CorruptLogsSayWhere) {
    const std::string header = utf32le(L"Install Log File, v2.2\nFoo\n\n\n\n2\n");
    Product product;
    product.addFile("a.txt");
    const struct {
        const char* name;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"UTF-8 instead of UTF-32", "Install Log File, v2.2\nFoo\n\n\n\n2\n0\n",
         "Line 1: the text is not UTF-32LE."},
        // Never the recursive removal of the path on the next line.
        {"no space after the keyword, a file line after it",
         header + utf32le(L"1\nrecursivedirectory\nfile " + product.wide("a.txt") + L"\n"),
         "Line 8: no space between the keyword and the path."},
    };
    for (const auto& c : cases) {
        product.writeLogBytes(c.bytes);
        Result r = run(product.exe(), {}, "yes\n");
        EXPECT_EQ(r.status, 255) << c.name << r;
        EXPECT_EQ(r.out, "Severe error: Installation log file " + product.logPath().string() +
                             " corrupted\n" + c.reason + "\n")
            << c.name;
        EXPECT_TRUE(product.has("a.txt")) << c.name;
    }
}

// Lines after the last announced item are not read: an installer that
// counted its items and then appended more left such a log, and only the
// counted items are removed.
TEST(Errors, LinesAfterTheCountedItemsAreNotRead) {
    Product product;
    product.addFile("a.txt");
    product.addFile("b.txt");
    product.writeLogBytes(utf32le(L"Install Log File, v2.2\nFoo\n\n\n\n2\n1\nfile " +
                                  product.wide("a.txt") + L"\nfile " + product.wide("b.txt") +
                                  L"\n"));
    RunOptions options;
    options.args = {"-batch"};
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_FALSE(product.has("a.txt"));
    EXPECT_TRUE(product.has("b.txt"));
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
}  // namespace uninstall::test
