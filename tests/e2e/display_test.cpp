// SPDX-License-Identifier: MIT
// What the console shows of paths and names from the log: exactly what the
// removal acts on, and never a control character.
#include "harness.h"

namespace uninstall::test {
namespace {

// The dry run lists each item as the removal will see it: normalised
// against the product directory, without a trailing slash.
TEST(Display, DryRunListsTheNormalisedPaths) {
    Product product;
    product.addFile("a.txt");
    product.addFile("sub/b.txt");
    Log log;
    log.items = {{L"file", L"sub/../a.txt"},
                 {L"file", product.wide() + L"//sub/./b.txt"},
                 {L"directory", product.wide("sub") + L"/"}};
    product.writeLog(log);
    RunOptions options;
    options.args = {"--dry-run"};
    options.cwd = "/tmp";
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 0) << r;
    const std::string dir = product.dir().string();
    EXPECT_EQ(r.out,
              "file " + dir + "/a.txt\nfile " + dir + "/sub/b.txt\ndirectory " + dir + "/sub\n");
    EXPECT_TRUE(product.has("a.txt"));
}

// C0 controls, DEL and C1 controls (here the escape, a carriage return, a
// bell, DEL and the single-character CSI) appear as '?' wherever a name or a
// path is shown: the question, the closing message, the dry run's list, the
// items kept, an error naming the hook library.
TEST(Display, ControlCharactersAppearAsQuestionMarks) {
    const std::string odd =
        "d\x1b[2J\r\x07\x7f\xc2\x9b"
        "1m";
    const std::string shown = "d?[2J????1m";
    const std::wstring oddName = L"Foo\x1b]0;x\x07\x9b";
    const std::string shownName = "Foo?]0;x??";

    Product product;
    product.addFile(odd + "/f");
    product.addFile("a.txt");
    Log log;
    log.productName = oddName;
    log.items = {{L"directory", product.wide(odd)}, {L"file", product.wide("a.txt")}};
    product.writeLog(log);
    const std::string dir = product.dir().string();

    RunOptions listing;
    listing.args = {"--dry-run"};
    Result dry = run(product.exe(), listing);
    EXPECT_EQ(dry.status, 0) << dry;
    const std::string unlisted = "\n  it holds 'f', which the install log does not list\n";
    EXPECT_EQ(dry.out, "directory " + dir + "/" + shown + "\nfile " + dir + "/a.txt\n" +
                           "Would keep: " + dir + "/" + shown + unlisted);

    Result r = run(product.exe(), RunOptions{}, "yes\n");
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "Are you sure you want to completely remove " + shownName +
                         " from your computer (yes/no)?: Warning: Kept: " + dir + "/" + shown +
                         unlisted + "All components of " + shownName +
                         " were successfully removed from your computer.\n");
    EXPECT_TRUE(product.has(odd + "/f"));
    EXPECT_FALSE(product.has("a.txt"));

    Product second;
    second.addFile("b.txt");
    Log hooked;
    hooked.productName = oddName;
    hooked.hookLibrary = second.wide(odd);
    hooked.items = {{L"file", second.wide("b.txt")}};
    second.writeLog(hooked);
    second.addFile(odd, "not a library");
    RunOptions batch;
    batch.args = {"-batch"};
    Result hook = run(second.exe(), batch);
    EXPECT_EQ(hook.status, 255) << hook;
    const std::string library = second.dir().string() + "/" + shown;
    EXPECT_EQ(hook.out, "Severe error: Cannot load library '" + library + "'\n" + library +
                            ": file too short\n");

    Product third;
    third.addFile("c.txt");
    Log named;
    named.productName = oddName;
    named.items = {{L"file", third.wide("c.txt")}};
    third.writeLog(named);
    Result done = run(third.exe(), batch);
    EXPECT_EQ(done.status, 0) << done;
    EXPECT_EQ(done.out, "All components of " + shownName +
                            " were successfully removed from your computer.\n");
}

}  // namespace
}  // namespace uninstall::test
