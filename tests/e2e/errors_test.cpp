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

TEST(Errors, CorruptLogsAreRejected) {
    const std::string signature = utf32le(L"Install Log File, v2.2\n");
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"wrong signature", utf32le(L"Install Log File, v2.1\nFoo\n\n\n\n2\n0\n")},
        {"stray bytes after the signature", signature + "ab"},
        {"header line without LF", signature + utf32le(L"Foo")},
        {"language not a number", signature + utf32le(L"Foo\n\n\n\nEnglish\n0\n")},
        {"fewer items than counted",
         signature + utf32le(L"Foo\n\n\n\n2\n2\nfile /tmp/nothing-here\n")},
        {"keyword in the wrong case", signature + utf32le(L"Foo\n\n\n\n2\n1\nFile /tmp/x\n")},
        {"unknown keyword", signature + utf32le(L"Foo\n\n\n\n2\n1\nfolder /tmp/x\n")},
        {"UTF-8 instead of UTF-32", "Install Log File, v2.2\nFoo\n\n\n\n2\n0\n"},
    };
    for (const auto& c : cases) {
        Product product;
        product.addFile("a.txt");
        product.writeLogBytes(c.bytes);
        Result r = run(product.exe(), {}, "yes\n");
        EXPECT_EQ(r.status, 255) << c.name << r;
        EXPECT_EQ(r.out, "Severe error: Installation log file " + product.logPath().string() +
                             " corrupted\n")
            << c.name;
        EXPECT_TRUE(product.has("a.txt")) << c.name;
    }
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
