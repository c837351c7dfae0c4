// SPDX-License-Identifier: MIT
// The question and the closing message: answers, languages, encodings,
// unattended mode and the end of input.
#include "harness.h"

namespace uninstall::test {
namespace {

const std::string kQuestion =
    "Are you sure you want to completely remove Foo from your computer (yes/no)?: ";
const std::string kDone = "All components of Foo were successfully removed from your computer.\n";

TEST(Dialogue, YesRemovesEverythingLogged) {
    Product product;
    sampleProduct(product);
    Result r = run(product.exe(), {}, "yes\n");
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, kQuestion + kDone);
    EXPECT_FALSE(pathExists(product.dir())) << r;
}

TEST(Dialogue, AnswersAreWholeWordsIgnoringCase) {
    const struct {
        const char* typed;
        int prompts;
        bool removed;
    } cases[] = {
        {"YES\n", 1, true},   {"Yes\n", 1, true},      {"no\n", 1, false},
        {"NO\n", 1, false},   {"y\nyes\n", 2, true},   {" yes\nno\n", 2, false},
        {"\nyes\n", 2, true}, {"oui\nno\n", 2, false}, {"yes \nyes\n", 2, true},
    };
    for (const auto& c : cases) {
        Product product;
        sampleProduct(product);
        Result r = run(product.exe(), {}, c.typed);
        std::string expected;
        for (int i = 0; i < c.prompts; ++i) {
            expected += kQuestion;
        }
        if (c.removed) {
            expected += kDone;
        }
        EXPECT_EQ(r.status, c.removed ? 0 : 3) << c.typed << r;
        EXPECT_EQ(r.out, expected) << c.typed;
        EXPECT_EQ(!pathExists(product.dir()), c.removed) << c.typed;
        if (!c.removed) {
            EXPECT_TRUE(sampleIntact(product)) << c.typed;
        }
    }
}

// No answer will ever come: the question counts as answered no, after a line
// break so that the shell prompt starts on a line of its own, and a script
// learns from the status that nothing was removed.
TEST(Dialogue, EndOfInputAnswersNo) {
    const struct {
        const char* name;
        std::string typed;
        bool devNull;
    } cases[] = {
        {"/dev/null", "", true},
        {"closed pipe", "", false},
        {"partial line", "ye", false},
        {"undecodable bytes", "\xff\xfe\n", false},
    };
    for (const auto& c : cases) {
        Product product;
        sampleProduct(product);
        RunOptions options;
        options.stdinDevNull = c.devNull;
        Result r = run(product.exe(), options, c.typed);
        EXPECT_EQ(r.status, 3) << c.name << r;
        EXPECT_EQ(r.out, kQuestion + "\n") << c.name;
        EXPECT_TRUE(sampleIntact(product)) << c.name;
    }
}

// Words without a leading '-' are ignored wherever they stand; after "--"
// even -batch is one of them. (Mistyped options: Options.UnknownOptions...)
TEST(Dialogue, OnlyTheBatchOptionSkipsTheQuestion) {
    const struct {
        std::vector<std::string> args;
        bool unattended;
    } cases[] = {
        {{"-batch"}, true},
        {{"foo", "-batch", "bar"}, true},
        {{"-batch", "--", "-x"}, true},
        {{"batch"}, false},
        {{""}, false},
        {{"--", "-batch"}, false},
    };
    for (const auto& c : cases) {
        Product product;
        sampleProduct(product);
        RunOptions options;
        options.args = c.args;
        Result r = run(product.exe(), options, "no\n");
        const std::string label = ::testing::PrintToString(c.args);
        if (c.unattended) {
            EXPECT_EQ(r.status, 0) << label << r;
            EXPECT_EQ(r.out, kDone) << label;
            EXPECT_FALSE(pathExists(product.dir())) << label;
        } else {
            EXPECT_EQ(r.status, 3) << label << r;
            EXPECT_EQ(r.out, kQuestion) << label;
            EXPECT_TRUE(sampleIntact(product)) << label;
        }
    }
}

TEST(Dialogue, RelativeItemsAreTakenFromTheExecutablesDirectory) {
    Product product;
    product.addFile("a.txt");
    product.addFile("doc/readme");
    Log log;
    log.items = {{L"file", L"doc/readme"}, {L"directory", L"doc"}, {L"file", L"a.txt"}};
    product.writeLog(log);
    RunOptions options;
    options.args = {"-batch"};
    options.cwd = "/tmp";
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, kDone);
    EXPECT_FALSE(product.has("a.txt"));
    EXPECT_FALSE(product.has("doc"));
    EXPECT_TRUE(product.has("uninstall"));
}

TEST(Dialogue, EmptyLogIsACompleteRun) {
    Product product;
    product.writeLog(Log{});
    Result r = run(product.exe(), {}, "yes\n");
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, kQuestion + kDone);
}

// The locale is in force before the executable's directory is looked at, so
// a product under a non-ASCII directory can be found and removed.
TEST(Dialogue, ProductUnderANonAsciiDirectory) {
    Product product("j\xc3\xb3zef", "app");
    sampleProduct(product);
    RunOptions options;
    options.env = {{"LANG", "en_US.UTF-8"}};
    options.args = {"-batch"};
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, kDone);
    EXPECT_FALSE(pathExists(product.dir()));
}

// Console text never fails a run: what the locale cannot show becomes '?'.
TEST(Dialogue, UnshowableProductNameIsShownWithQuestionMarks) {
    for (const char* locale : {"C", ""}) {
        Product product;
        sampleProduct(product, L"Caf\u00e9 Pro");
        RunOptions options;
        options.env.clear();
        if (*locale != '\0') {
            options.env["LANG"] = locale;
        }
        Result r = run(product.exe(), options, "yes\n");
        EXPECT_EQ(r.status, 0) << locale << r;
        EXPECT_EQ(r.out,
                  "Are you sure you want to completely remove Caf? Pro from your computer "
                  "(yes/no)?: All components of Caf? Pro were successfully removed from your "
                  "computer.\n")
            << locale;
        EXPECT_FALSE(pathExists(product.dir())) << locale;
    }
}

}  // namespace
}  // namespace uninstall::test
