// SPDX-License-Identifier: MIT
#include "kernel/installcheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kernel/checks/checkfixtures.h"

namespace uninstall {
namespace {

using namespace test;

// A log written from UTF-8 names, checked under a Latin-1 locale: each item
// is whichever of its two byte forms exists; both existing is ambiguous,
// reported with the reason, and blocks until one of them goes.
TEST_F(InstallCheckTest, NameFormsAreChosenByWhatExists) {
    test::LanguageGuard guard;
    ASSERT_TRUE(test::LanguageGuard::useLocale("en_US.ISO-8859-1"));
    TempDir dir;
    const std::string d = dir.path();
    const struct {
        const char* name;   // the name as UTF-8 bytes; the log holds its text
        const char* latin;  // its Latin-1 bytes, or null when Latin-1 lacks it
        bool utf8Exists;
        bool latinExists;
        int kind;
        NameForm form;  // chosen (an ambiguous item keeps Locale)
        bool ambiguous;
    } cases[] = {
        {"u-\xc3\xa9", "u-\xe9", true, false, KindFile, NameForm::Utf8, false},
        {"l-\xc3\xa9", "l-\xe9", false, true, KindFile, NameForm::Locale, false},
        {"b-\xc3\xa9", "b-\xe9", true, true, KindFile, NameForm::Locale, true},
        {"n-\xc3\xa9", "n-\xe9", false, false, KindFile, NameForm::Locale, false},
        {"c-\xd0\xb4", nullptr, true, false, KindFile, NameForm::Utf8, false},
        {"plain", "plain", true, false, KindFile, NameForm::Locale, false},
        {"tree-\xc3\xa9", "tree-\xe9", true, false, KindRecursiveDirectory, NameForm::Utf8, false},
        {"dir-\xc3\xa9", "dir-\xe9", true, true, KindDirectory, NameForm::Locale, true},
    };
    Logger logger(L"Foo");
    std::vector<std::wstring> paths;
    for (const auto& c : cases) {
        const auto make = [&](const std::string& name) {
            const std::string path = d + "/" + name;
            if (c.kind == KindFile) {
                test::writeFile(path, "x");
            } else if (c.kind == KindDirectory) {
                ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
            } else {
                fs::create_directories(path + "/inside");
            }
        };
        if (c.utf8Exists) {
            make(c.name);
        }
        if (c.latinExists) {
            make(c.latin);
        }
        std::wstring text;
        ASSERT_TRUE(decodeUtf8ForTest(d + "/" + c.name, text));
        paths.push_back(text);
        logger.addItem(c.kind, text, 1);
    }
    ScriptedUI ui({Yes});
    ui.onReport = [&]() { ::unlink((d + "/b-\xe9").c_str()); };
    LogChecker checker(logger, &ui);
    EXPECT_EQ(checker.checkNameForms(), 0);
    // Last logged first, as every check lists; the directory is still both.
    const std::wstring reason =
        L" (ambiguous: the name exists both in UTF-8 and in the locale's encoding)\n";
    ASSERT_EQ(ui.reports.size(), 2u);
    EXPECT_EQ(ui.reports[0], L"undeletable|Foo|" + paths[7] + reason + paths[2] + reason);
    EXPECT_EQ(ui.reports[1], L"undeletable|Foo|" + paths[7] + reason);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(logger.getItems()[i].form, i == 2 ? NameForm::Utf8 : cases[i].form)
            << cases[i].name;
    }
    ASSERT_EQ(::rmdir((d + "/dir-\xe9").c_str()), 0);
    ScriptedUI quiet;
    LogChecker again(logger, &quiet);
    EXPECT_EQ(again.checkNameForms(), 1);
    EXPECT_EQ(logger.getItems()[7].form, NameForm::Utf8);
    EXPECT_TRUE(quiet.reports.empty());

    // The removal follows the choice made, without looking again: a Latin-1
    // name that turns up afterwards stays.
    test::writeFile(d + "/u-\xe9", "late");
    EXPECT_EQ(logger.rollback(), std::nullopt);
    EXPECT_TRUE(fs::exists(d + "/u-\xe9"));
    for (const char* gone : {"u-\xc3\xa9", "l-\xe9", "b-\xc3\xa9", "c-\xd0\xb4", "plain",
                             "tree-\xc3\xa9", "dir-\xc3\xa9"}) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(d + "/" + gone))) << gone;
    }
}

// The later checks look at the chosen name: a log whose only item exists in
// UTF-8 describes something installed; one that no encoding can write is
// reported by checkLogItems, one that only the locale cannot write is not.
TEST_F(InstallCheckTest, LaterChecksFollowTheChosenForm) {
    test::LanguageGuard guard;
    ASSERT_TRUE(test::LanguageGuard::useLocale("en_US.ISO-8859-1"));
    TempDir dir;
    test::writeFile(dir.path() + "/\xc3\xa9", "x");
    Logger logger(L"Foo");
    logger.addItem(KindFile, widen(dir.path()) + L"/\u00e9", 1);
    logger.addItem(KindFile, widen(dir.path()) + L"/\u0434", 1);
    logger.addItem(KindFile, widen(dir.path()) + L"/" + wchar_t(0xD800), 1);
    ScriptedUI ui;
    LogChecker checker(logger, &ui);
    EXPECT_EQ(checker.checkLogItems(), 0);
    ASSERT_EQ(ui.reports.size(), 1u);
    EXPECT_EQ(ui.reports[0], L"undeletable|Foo|" + widen(dir.path()) + L"/" + wchar_t(0xD800) +
                                 L" (the name cannot be converted in the current locale)\n");
    EXPECT_EQ(checker.checkNameForms(), 1);
    EXPECT_EQ(logger.getItems()[0].form, NameForm::Utf8);
    EXPECT_EQ(checker.checkSomethingInstalled(), 1);
}

// What is judged is the name made normal: a character no encoding can write
// in a component that ".." takes away leaves nothing to report, wherever
// the text around it stands.
TEST_F(InstallCheckTest, UnwritableCharacterInADroppedComponentIsNoFault) {
    TempDir dir;
    Logger logger(L"Foo");
    const std::wstring bad(1, wchar_t(0xD800));
    logger.addItem(KindFile, widen(dir.path()) + L"/" + bad + L"/../f", 1);
    logger.addItem(KindFile, L"  " + widen(dir.path()) + L"/" + bad + L"/../g  ", 1);
    ScriptedUI ui;
    LogChecker checker(logger, &ui);
    EXPECT_EQ(checker.checkLogItems(), 1);
    EXPECT_TRUE(ui.reports.empty());
}

// Where the two forms are the same bytes nothing is looked up and nothing
// is ambiguous, however many Latin-1 names lie about.
TEST_F(InstallCheckTest, Utf8LocaleHasOneFormPerName) {
    test::LanguageGuard guard;
    ASSERT_TRUE(test::LanguageGuard::useLocale("en_US.UTF-8"));
    TempDir dir;
    test::writeFile(dir.path() + "/\xc3\xa9", "x");
    test::writeFile(dir.path() + "/\xe9", "x");
    Logger logger(L"Foo");
    logger.addItem(KindFile, widen(dir.path()) + L"/\u00e9", 1);
    ScriptedUI ui;
    LogChecker checker(logger, &ui);
    EXPECT_EQ(checker.checkNameForms(), 1);
    EXPECT_TRUE(ui.reports.empty());
    EXPECT_EQ(logger.getItems()[0].form, NameForm::Locale);
}

}  // namespace
}  // namespace uninstall
