// SPDX-License-Identifier: MIT
#include "kernel/installcheck.h"

#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "toolkit.h"
#include "uninstaller/unix/tui.h"
#include "util/exception.h"
#include "util/language.h"

namespace uninstall {
namespace {

using test::widen;

namespace fs = std::filesystem;
using test::TempDir;

// The text of a UTF-8 name, as the log holds it.
bool decodeUtf8ForTest(const std::string& bytes, std::wstring& out) {
    test::LanguageGuard guard;
    if (!test::LanguageGuard::useLocale("en_US.UTF-8")) {
        return false;
    }
    out = fromNative(bytes);
    return true;
}

std::wstring assertionText(int line) {
    return L"ASSERT: file src/util/installcheck, line " + std::to_wstring(line);
}

// A console whose reports are recorded and answered from a script (Cancel
// once the script runs out); `onReport` runs before answering.
class ScriptedUI : public TUI {
  public:
    explicit ScriptedUI(std::vector<int> answers = {}) : TUI(0), answers(std::move(answers)) {}

    int reportRunning(const std::wstring& list, const std::wstring& product) override {
        return record(L"running", list, product);
    }
    int reportUnDeletable(const std::wstring& list, const std::wstring& product) override {
        return record(L"undeletable", list, product);
    }

    std::vector<std::wstring> reports;
    std::function<void()> onReport;

  private:
    int record(const std::wstring& what, const std::wstring& list, const std::wstring& product) {
        reports.push_back(what + L"|" + product + L"|" + list);
        if (onReport) {
            onReport();
        }
        const std::size_t index = reports.size() - 1;
        return index < answers.size() ? answers[index] : Cancel;
    }

    std::vector<int> answers;
};

// Matches the paths in `blocked`, which the test may change between passes.
class SetFilter : public Filter {
  public:
    void beginPass() override { ++passes; }
    using Filter::matches;
    int matches(std::wstring_view path, NameForm) override {
        ++calls;
        return blocked.count(path) ? 1 : 0;
    }
    std::set<std::wstring, std::less<>> blocked;
    int passes = 0;
    int calls = 0;
};

class InstallCheckTest : public ::testing::Test {
  protected:
    void SetUp() override { selectLanguage(lang::English); }
    const std::wstring product = L"Foo";
};

TEST_F(InstallCheckTest, JoinLinesEndsEveryPathWithALineFeed) {
    EXPECT_EQ(joinLines({}), L"");
    EXPECT_EQ(joinLines({L"/a"}), L"/a\n");
    EXPECT_EQ(joinLines({L"/opt/foo/bin/app", L"/opt/100%/x", L""}),
              L"/opt/foo/bin/app\n/opt/100%/x\n\n");
}

TEST_F(InstallCheckTest, CollectMatchesKeepsOrderPastTheFirstTen) {
    std::vector<std::wstring> paths;
    SetFilter filter;
    for (int i = 0; i < 30; ++i) {
        paths.push_back(L"/p" + std::to_wstring(i));
        if (i % 2 == 0) {
            filter.blocked.insert(paths.back());
        }
    }
    const std::vector<std::wstring> found = collectMatches(filter, paths);
    ASSERT_EQ(found.size(), 15u);
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i], L"/p" + std::to_wstring(2 * i));
    }
    EXPECT_EQ(filter.calls, 30);
    EXPECT_TRUE(collectMatches(filter, {}).empty());
}

TEST_F(InstallCheckTest, NothingFoundPassesWithoutAReport) {
    ScriptedUI ui;
    SetFilter filter;
    filter.blocked = {L"/elsewhere"};
    InstallChecker checker({L"/b", L"/a"}, &product, &ui);
    RunningNotifier notifier(&ui, &product);
    EXPECT_EQ(checker.runCheck(filter, notifier), 1);
    EXPECT_TRUE(ui.reports.empty());
    EXPECT_EQ(filter.passes, 1);

    InstallChecker empty({}, &product, &ui);
    EXPECT_EQ(empty.checkRunning(), 1);
    EXPECT_EQ(empty.checkUnDeletable(), 1);
    EXPECT_TRUE(ui.reports.empty());
}

TEST_F(InstallCheckTest, CancelEndsTheCheckAfterOneReport) {
    ScriptedUI ui;
    SetFilter filter;
    filter.blocked = {L"/a", L"/c"};
    InstallChecker checker({L"/c", L"/b", L"/a"}, &product, &ui);
    UnDeletableNotifier notifier(&ui, &product);
    EXPECT_EQ(checker.runCheck(filter, notifier), 0);
    ASSERT_EQ(ui.reports.size(), 1u);
    EXPECT_EQ(ui.reports[0], L"undeletable|Foo|/c\n/a\n");
}

TEST_F(InstallCheckTest, OtherAnswersRepeatTheWholeCheck) {
    ScriptedUI ui({Yes, No, Yes});
    SetFilter filter;
    filter.blocked = {L"/a", L"/b"};
    // Between the reports the user deals with one item, then both; an item
    // that was fine before is examined again too.
    int round = 0;
    ui.onReport = [&] {
        ++round;
        if (round == 1) {
            filter.blocked = {L"/b", L"/c"};
        } else {
            filter.blocked.clear();
        }
    };
    InstallChecker checker({L"/c", L"/b", L"/a"}, &product, &ui);
    RunningNotifier notifier(&ui, &product);
    EXPECT_EQ(checker.runCheck(filter, notifier), 1);
    ASSERT_EQ(ui.reports.size(), 2u);
    EXPECT_EQ(ui.reports[0], L"running|Foo|/b\n/a\n");
    EXPECT_EQ(ui.reports[1], L"running|Foo|/c\n/b\n");
    EXPECT_EQ(filter.passes, 3);
    EXPECT_EQ(filter.calls, 9);
}

// What a blocker sink receives: one list per pass, "path|reason" each.
class RecordingSink : public BlockerSink {
  public:
    void beginPass() override { passes.emplace_back(); }
    void inUse(std::wstring_view path, int pid, std::wstring_view command,
               std::wstring_view line) override {
        passes.back().push_back(std::wstring(path) + L"|" + std::to_wstring(pid) + L" " +
                                std::wstring(command) + L"|" + std::wstring(line));
    }
    void unremovable(std::wstring_view path, std::wstring_view reason) override {
        passes.back().push_back(std::wstring(path) + L"|" + std::wstring(reason));
    }
    void wholeLog(std::wstring_view text) override { passes.back().push_back(std::wstring(text)); }
    std::vector<std::vector<std::wstring>> passes;
};

// Every pass starts afresh at the sink, so that the last one, which the run
// ends on, is what the sink holds last.
TEST_F(InstallCheckTest, BlockerSinkGetsEveryPassAsData) {
    ScriptedUI ui({Yes});
    SetFilter filter;
    filter.blocked = {L"/a", L"/b"};
    ui.onReport = [&] { filter.blocked = {L"/b"}; };
    InstallChecker checker({L"/b", L"/a"}, &product, &ui);
    RecordingSink sink;
    checker.setBlockerSink(&sink);
    filter.setBlockerSink(&sink);
    UnDeletableNotifier notifier(&ui, &product);
    EXPECT_EQ(checker.runCheck(filter, notifier), 0);
    ASSERT_EQ(sink.passes.size(), 2u);
    EXPECT_EQ(sink.passes[0], (std::vector<std::wstring>{L"/b|/b", L"/a|/a"}));
    EXPECT_EQ(sink.passes[1], (std::vector<std::wstring>{L"/b|/b"}));
}

TEST_F(InstallCheckTest, ConsoleReportListsThePathsAndCancels) {
    test::ChildResult r = test::runWithConsole("", [this] {
        setenv("LC_ALL", "en_US.UTF-8", 1);
        selectLanguage(lang::English);
        TUI tui(0);
        SetFilter filter;
        filter.blocked = {L"/opt/foo/bin/app", L"/opt/foo/bin/server"};
        InstallChecker checker({L"/opt/foo/bin/app", L"/opt/foo/bin", L"/opt/foo/bin/server"},
                               &product, &tui);
        RunningNotifier notifier(&tui, &product);
        return checker.runCheck(filter, notifier);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output,
              "Severe error: The following executables are still running:\n\n"
              "/opt/foo/bin/app\n/opt/foo/bin/server\n\n"
              "Please, exit the respective applications and try again.\n");
}

TEST_F(InstallCheckTest, MissingPartsAreAssertions) {
    ScriptedUI ui;
    struct {
        const char* name;
        std::function<void()> build;
        int line;
    } cases[] = {
        {"notifier without UI", [&] { RunningNotifier(nullptr, &product); }, 177},
        {"notifier without product", [&] { UnDeletableNotifier(&ui, nullptr); }, 178},
        {"notifier without either", [&] { RunningNotifier(nullptr, nullptr); }, 177},
        {"checker without product", [&] { InstallChecker({}, nullptr, &ui); }, 226},
        {"checker without UI", [&] { InstallChecker({}, &product, nullptr); }, 227},
        {"checker without either", [&] { InstallChecker({}, nullptr, nullptr); }, 226},
    };
    for (const auto& c : cases) {
        try {
            c.build();
            ADD_FAILURE() << c.name << ": no assertion";
        } catch (const AssertionFailedError& e) {
            EXPECT_EQ(std::wstring(e.getMessage()), assertionText(c.line)) << c.name;
        }
    }
}

TEST_F(InstallCheckTest, LogCheckerExaminesFilesAndDirectoriesLastFirst) {
    Logger logger(L"Foo");
    logger.addItem(KindDirectory, L"/opt/foo", 1);
    logger.addItem(KindFile, L"/opt/foo/a", 1);
    logger.addItem(KindRecursiveDirectory, L"/opt/foo/cache", 1);
    logger.addItem(KindPathEntry, L"/opt/foo/bin", 1);
    logger.addItem(KindFile, L"/opt/foo/b", 1);
    ScriptedUI ui;
    LogChecker checker(logger, &ui);
    EXPECT_EQ(checker.getPaths(),
              (std::vector<std::wstring>{L"/opt/foo/b", L"/opt/foo/a", L"/opt/foo"}));
    SetFilter filter;
    filter.blocked = {L"/opt/foo/a", L"/opt/foo/b", L"/opt/foo/cache"};
    RunningNotifier notifier(&ui, &logger.getProductName());
    EXPECT_EQ(checker.runCheck(filter, notifier), 0);
    ASSERT_EQ(ui.reports.size(), 1u);
    EXPECT_EQ(ui.reports[0], L"running|Foo|/opt/foo/b\n/opt/foo/a\n");
}

// Items whose way runs through another user's link are reported with their
// reason, in log order, recursive items included; once the way is fixed,
// the repeated check passes.
TEST_F(InstallCheckTest, LogCheckerReportsItemsOutOfSafeReach) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a link to another user";
    }
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    fs::create_directories(dir / "real/tree");
    const std::string link = dir / "link";
    ASSERT_EQ(::symlink((dir / "real").c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    Logger logger(L"Foo");
    logger.addItem(KindFile, widen(link + "/a"), 1);
    logger.addItem(KindRecursiveDirectory, widen(link + "/tree"), 1);
    logger.addItem(KindFile, widen(dir / "real/a"), 1);
    logger.addItem(KindFile, widen(link), 1);  // the link itself is reachable
    ScriptedUI ui({Yes});
    ui.onReport = [&]() { ::lchown(link.c_str(), 0, 0); };
    LogChecker checker(logger, &ui);
    EXPECT_EQ(checker.checkReachable(), 1);
    const std::wstring reason = L"  refused: the way to it can be changed by other users\n";
    ASSERT_EQ(ui.reports.size(), 1u);
    EXPECT_EQ(ui.reports[0], L"undeletable|Foo|" + widen(link) + L"/a\n" + reason + widen(link) +
                                 L"/tree\n" + reason);
}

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

TEST_F(InstallCheckTest, LogCheckerNeedsAProductName) {
    Logger logger;
    logger.addItem(KindFile, L"/opt/foo/a", 1);
    ScriptedUI ui;
    EXPECT_THROW(LogChecker(logger, &ui), AssertionFailedError);
    Logger empty(L"Foo");
    EXPECT_THROW(LogChecker(empty, nullptr), AssertionFailedError);
}

// A process running `path`.
class Running : public test::RunningProcess {
  public:
    explicit Running(const std::string& path) : RunningProcess(path, {"60"}, path) {}
};

class FilterTest : public InstallCheckTest {
  protected:
    void SetUp() override {
        InstallCheckTest::SetUp();
        program = dir / "prog";
        fs::copy_file("/bin/sleep", program);
        chmod(program.c_str(), 0755);
        ASSERT_EQ(symlink(program.c_str(), (dir / "link").c_str()), 0);
        fs::create_directory(dir / "sub");
    }

    TempDir dir;
    std::string program;
};

TEST_F(FilterTest, RunningFilterReportsOnlyRunningProgramFiles) {
    RunningFilter filter;
    EXPECT_EQ(filter.matches(widen(program)), 0);
    Running running(program);
    ASSERT_TRUE(running.started());
    filter.beginPass();
    EXPECT_EQ(filter.matches(widen(program)), 1);
    EXPECT_EQ(filter.matches(widen(dir.path() + "/sub/../prog")), 1);
    // A logged link would block whenever anything runs its target.
    EXPECT_EQ(filter.matches(widen(dir / "link")), 0);
    EXPECT_EQ(filter.matches(widen(dir / "sub")), 0);
    EXPECT_EQ(filter.matches(widen(dir / "missing")), 0);
    // The mode does not matter: a mapping is a use whatever the bits say.
    chmod(program.c_str(), 0644);
    EXPECT_EQ(filter.matches(widen(program)), 1);
}

// With the status queries made ahead of each pass by two threads, every
// answer, line and recorded status is what the pass finds alone, in every
// pass; an error of a later path still arises in its turn.
TEST_F(FilterTest, PrefetchedStatusesAnswerAsThePassAlone) {
    // A hard link of the program is in use by its identity alone.
    ASSERT_EQ(link(program.c_str(), (dir / "hard").c_str()), 0);
    const std::vector<std::wstring> paths = {
        widen(dir / "missing"),     widen(program),      widen(dir / "link"),
        widen(dir / "sub"),         widen(dir / "hard"), widen(dir.path() + "/sub/"),
        widen(dir / "sub/../prog"), L"relative/prog",    widen(program),
        widen(dir / "hard")};
    const std::vector<std::wstring_view> views(paths.begin(), paths.end());
    const std::vector<NameForm> forms(paths.size(), NameForm::Locale);
    Running running(program);
    ASSERT_TRUE(running.started());

    RunningFilter alone;
    ItemStatuses aloneStatuses;
    alone.recordStatuses(&aloneStatuses);
    RunningFilter ahead;
    ItemStatuses aheadStatuses;
    ahead.recordStatuses(&aheadStatuses);
    ahead.prefetchStatuses(views, forms, 1);
    for (int pass = 0; pass < 2; ++pass) {
        alone.beginPass();
        ahead.beginPass();
        for (const std::wstring_view path : views) {
            const int found = alone.matches(path);
            EXPECT_EQ(ahead.matches(path), found) << test::utf8(path);
            if (found != 0) {
                EXPECT_EQ(ahead.describe(path), alone.describe(path));
            }
        }
        for (const std::wstring_view path : views) {
            const ItemStatuses::Status* expected = aloneStatuses.next(path);
            const ItemStatuses::Status* got = aheadStatuses.next(path);
            ASSERT_EQ(got == nullptr, expected == nullptr) << test::utf8(path);
            if (expected != nullptr) {
                EXPECT_EQ(got->mode, expected->mode) << test::utf8(path);
                EXPECT_EQ(got->owner, expected->owner);
                EXPECT_EQ(got->attributes, expected->attributes);
            }
        }
    }

    const std::wstring broken = widen(dir / "x") + static_cast<wchar_t>(0xD800);
    const std::vector<std::wstring_view> withBroken = {views[1], broken, views[1]};
    RunningFilter failing;
    failing.prefetchStatuses(withBroken, {}, 1);
    failing.beginPass();
    EXPECT_EQ(failing.matches(withBroken[0]), 1);
    EXPECT_THROW(failing.matches(withBroken[1]), FatalError);
}

// A script held open and not named is found whether the check reads every
// executable's first bytes or, with few processes and many executables,
// every process's descriptors first.
TEST_F(FilterTest, ScriptsHeldOpenAreFoundEitherWay) {
    const fs::path base = fs::canonical(dir.path());
    const auto executable = [&](const std::string& name, const std::string& text) {
        const std::string path = base / name;
        test::writeFile(path, text);
        chmod(path.c_str(), 0755);
        return widen(path);
    };
    const std::vector<std::wstring> paths = {executable("held.sh", "#!/bin/sh\n"),
                                             executable("held.bin",
                                                        "\x7f"
                                                        "ELF"),
                                             executable("free1.sh", "#!/bin/sh\n"),
                                             executable("free2", "data"),
                                             executable("free3", "data")};
    const std::vector<std::wstring_view> views(paths.begin(), paths.end());
    // One process, holding the script and the binary open.
    const fs::path proc = base / "proc";
    fs::create_directories(proc / "40/fd");
    test::writeFile((proc / "40/maps").string(),
                    "7ffd0000-7ffd1000 rw-p 00000000 00:00 0    [stack]\n");
    test::writeFile((proc / "40/comm").string(), "sh\n");
    ASSERT_EQ(symlink((base / "held.sh").c_str(), (proc / "40/fd/10").c_str()), 0);
    ASSERT_EQ(symlink((base / "held.bin").c_str(), (proc / "40/fd/11").c_str()), 0);

    // Five executables against one process: the descriptors are read first.
    // Against the machine's own table: every executable's first bytes.
    for (const std::string& root : {proc.string(), std::string(kProcRoot)}) {
        RunningFilter alone(root);
        RunningFilter ahead(root);
        ahead.prefetchStatuses(views, {}, 1);
        alone.beginPass();
        ahead.beginPass();
        for (const std::wstring_view path : views) {
            const int found = alone.matches(path);
            EXPECT_EQ(ahead.matches(path), found) << root << " " << test::utf8(path);
            if (found != 0) {
                EXPECT_EQ(ahead.describe(path), alone.describe(path));
            }
        }
        if (root == proc.string()) {
            EXPECT_EQ(alone.matches(views[0]), 1);
            EXPECT_EQ(alone.describe(views[0]),
                      std::wstring(views[0]) + L" (held open by process 40, sh)");
            EXPECT_EQ(alone.matches(views[1]), 0);
        }
    }
}

TEST_F(FilterTest, EachPassSeesTheCurrentProcessTable) {
    Running running(program);
    ASSERT_TRUE(running.started());
    ScriptedUI ui({Yes});
    // The user ends the program before answering.
    ui.onReport = [&] { running.stop(); };
    const std::wstring line =
        widen(program) + L" (run by process " + std::to_wstring(running.getPid()) + L", prog)\n";
    InstallChecker checker({widen(program), widen(dir / "sub")}, &product, &ui);
    EXPECT_EQ(checker.checkRunning(), 1);
    ASSERT_EQ(ui.reports.size(), 1u);
    EXPECT_EQ(ui.reports[0], L"running|Foo|" + line);
}

// A process table written by the test, in which this process and another
// one map `program`: only the other one counts.
TEST_F(FilterTest, OnlyOtherProcessesCount) {
    struct stat st;
    ASSERT_EQ(stat(program.c_str(), &st), 0);
    char device[32];
    std::snprintf(device, sizeof device, "%02x:%02x", major(st.st_dev), minor(st.st_dev));
    const std::string maps = "55d0c0000000-55d0c0004000 r-xp 00000000 " + std::string(device) +
                             " " + std::to_string(st.st_ino) + "    " + program + "\n";
    const std::string proc = dir / "proc";
    const std::string own = proc + "/" + std::to_string(getpid());
    fs::create_directories(own);
    test::writeFile(own + "/maps", maps);
    RunningFilter alone(proc);
    alone.beginPass();
    EXPECT_EQ(alone.matches(widen(program)), 0);

    fs::create_directories(proc + "/1");
    test::writeFile(proc + "/1/maps", maps);
    test::writeFile(proc + "/1/comm", "prog\n");
    ASSERT_EQ(symlink(program.c_str(), (proc + "/1/exe").c_str()), 0);
    RunningFilter withAnother(proc);
    withAnother.beginPass();
    EXPECT_EQ(withAnother.matches(widen(program)), 1);
    EXPECT_EQ(withAnother.describe(widen(program)), widen(program) + L" (run by process 1, prog)");
    // Mapped without being the process's executable: a library, data.
    ASSERT_EQ(unlink((proc + "/1/exe").c_str()), 0);
    RunningFilter mapped(proc);
    EXPECT_EQ(mapped.matches(widen(program)), 1);
    EXPECT_EQ(mapped.describe(widen(program)), widen(program) + L" (mapped by process 1, prog)");
    // Not even a mapped file is in use when it is a logged link to it.
    EXPECT_EQ(mapped.matches(widen(dir / "link")), 0);
}

TEST_F(FilterTest, UnreadableProcessTableMeansNothingRuns) {
    Running running(program);
    ASSERT_TRUE(running.started());
    RunningFilter filter(dir / "no-proc");
    filter.beginPass();
    EXPECT_EQ(filter.matches(widen(program)), 0);
}

// Items an unprivileged user cannot remove, for each reason, and some it
// can; made in `dir`, with the line the removability check reports for each
// (empty: not reported), entries of one directory in a row.
struct RemovabilityCase {
    std::string path;
    std::wstring line;
};

std::vector<RemovabilityCase> makeRemovabilityCases(const TempDir& dir) {
    // The unprivileged user the child becomes may change `dir` itself.
    EXPECT_EQ(chown(dir.path().c_str(), 65534, 65534), 0);
    const std::string readOnly = dir / "readonly";
    const std::string inLocked = dir / "locked/writable";
    const std::string readOnlyDir = dir / "rodir";
    const std::string mine = dir / "mine";
    const std::string inSticky = dir / "sticky/theirs";
    test::writeFile(readOnly, "x");
    fs::create_directory(dir / "locked");
    test::writeFile(inLocked, "x");
    fs::create_directory(readOnlyDir);
    test::writeFile(mine, "x");
    fs::create_directory(dir / "sticky");
    test::writeFile(inSticky, "x");
    EXPECT_EQ(symlink(readOnly.c_str(), (dir / "rolink").c_str()), 0);
    for (const std::string& path : {readOnly, inLocked, dir / "locked", readOnlyDir, mine}) {
        EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    chmod(readOnly.c_str(), 0444);
    chmod(inLocked.c_str(), 0644);
    chmod((dir / "locked").c_str(), 0555);
    chmod(readOnlyDir.c_str(), 0555);
    chmod(mine.c_str(), 0644);
    // Anyone may add, only owners may take away; `theirs` is root's.
    chmod((dir / "sticky").c_str(), 01777);
    chmod(inSticky.c_str(), 0666);

    const std::wstring forbids = L" (its directory's permissions do not allow removing it)";
    const std::wstring sticky = L" (sticky directory, and the item belongs to another user)";
    return {
        {readOnly, widen(readOnly)},
        {readOnlyDir, widen(readOnlyDir)},
        {readOnlyDir + "/", widen(readOnlyDir + "/")},
        {inLocked, widen(inLocked) + forbids},
        {inSticky, widen(inSticky) + sticky},
        {mine, L""},
        {dir / "missing", L""},
        // A link is judged by its directory only, never by its target.
        {dir / "rolink", L""},
    };
}

TEST_F(FilterTest, UnDeletableFilterSaysWhy) {
    const std::vector<RemovabilityCase> cases = makeRemovabilityCases(dir);
    // One filter over all of them in one pass, entries of one directory in
    // a row: the directory it keeps open changes no answer.
    const int mismatches = test::runInChild([&] {
        if (!test::becomeNobody()) {
            return 100;
        }
        UnDeletableFilter filter;
        filter.beginPass();
        int wrong = 0;
        for (const auto& c : cases) {
            const int found = filter.matches(widen(c.path));
            const std::wstring line = found != 0 ? filter.describe(widen(c.path)) : L"";
            if (line != c.line) {
                std::fprintf(stderr, "%s: %ls\n", c.path.c_str(), line.c_str());
                ++wrong;
            }
        }
        return wrong;
    });
    EXPECT_EQ(mismatches, 0);
}

// The removability check right after the running check answers from the
// statuses that check read, and says exactly what it says alone.
TEST_F(FilterTest, RemovabilityAfterTheRunningCheckSaysTheSame) {
    const std::vector<RemovabilityCase> cases = makeRemovabilityCases(dir);
    std::vector<std::wstring> paths;
    std::wstring expected;
    for (const auto& c : cases) {
        paths.push_back(widen(c.path));
        if (!c.line.empty()) {
            expected += c.line + L"\n";
        }
    }
    const int status = test::runInChild([&] {
        if (!test::becomeNobody()) {
            return 100;
        }
        const std::wstring product = L"Foo";
        ScriptedUI ui;
        InstallChecker checker(paths, &product, &ui);
        if (checker.checkRunning() != 1 || checker.checkUnDeletable() != 0) {
            return 1;
        }
        if (ui.reports.size() != 1 || ui.reports[0] != L"undeletable|Foo|" + expected) {
            for (const std::wstring& report : ui.reports) {
                std::fprintf(stderr, "%ls\n", report.c_str());
            }
            return 2;
        }
        return 0;
    });
    EXPECT_EQ(status, 0);
}

// The statuses the running check read serve one pass only: once the user
// has fixed an item after a report, the repeated pass sees the fix.
TEST_F(FilterTest, RemovabilityRepeatedAfterAReportLooksAgain) {
    const std::string readOnly = dir / "readonly";
    test::writeFile(readOnly, "x");
    ASSERT_EQ(chown(dir.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(readOnly.c_str(), 65534, 65534), 0);
    chmod(readOnly.c_str(), 0444);
    const int status = test::runInChild([&] {
        if (!test::becomeNobody()) {
            return 100;
        }
        const std::wstring product = L"Foo";
        ScriptedUI ui({Yes});
        ui.onReport = [&] { chmod(readOnly.c_str(), 0644); };
        InstallChecker checker({widen(readOnly)}, &product, &ui);
        if (checker.checkRunning() != 1) {
            return 1;
        }
        if (checker.checkUnDeletable() != 1) {
            return 2;
        }
        return ui.reports.size() == 1 ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
}

// Attributes only the superuser can set and even it cannot get past.
TEST_F(FilterTest, ImmutableAndAppendOnlyBlockEvenTheSuperuser) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to set file attributes";
    }
    fs::create_directory(dir / "frozen");
    test::writeFile(dir / "frozen/inside", "x");
    test::writeFile(dir / "immutable", "x");
    test::writeFile(dir / "appendonly", "x");
    const test::FileFlag frozen(dir / "frozen", FS_IMMUTABLE_FL);
    const test::FileFlag immutable(dir / "immutable", FS_IMMUTABLE_FL);
    const test::FileFlag appendOnly(dir / "appendonly", FS_APPEND_FL);
    if (!frozen.set() || !immutable.set() || !appendOnly.set()) {
        GTEST_SKIP() << "the test file system keeps no immutable or append-only flags";
    }
    UnDeletableFilter filter;
    const std::pair<std::string, std::wstring> cases[] = {
        {dir / "immutable", L" (immutable)"},
        {dir / "appendonly", L" (append-only)"},
        {dir / "frozen", L" (immutable)"},
        {dir / "frozen/inside", L" (its directory is immutable or append-only)"},
    };
    for (const auto& [path, why] : cases) {
        EXPECT_EQ(filter.matches(widen(path)), 1) << path;
        EXPECT_EQ(filter.describe(widen(path)), widen(path) + why);
    }
}

// A directory replaced between two passes: the second pass looks at the new
// one, not through a descriptor of the old.
TEST_F(FilterTest, EachPassSeesTheCurrentDirectories) {
    const std::string base = dir / "base";
    fs::create_directories(base + "/cur");
    test::writeFile(base + "/cur/f", "x");
    chmod((base + "/cur/f").c_str(), 0644);
    ASSERT_EQ(chown(base.c_str(), 65534, 65534), 0);
    chmod(dir.path().c_str(), 0755);
    const int status = test::runInChild([&] {
        if (!test::becomeNobody()) {
            return 100;
        }
        UnDeletableFilter filter;
        filter.beginPass();
        if (filter.matches(widen(base + "/cur/f")) != 1) {
            return 1;
        }
        if (rename((base + "/cur").c_str(), (base + "/old").c_str()) != 0 ||
            mkdir((base + "/cur").c_str(), 0755) != 0) {
            return 101;
        }
        test::writeFile(base + "/cur/f", "x");
        filter.beginPass();
        return filter.matches(widen(base + "/cur/f")) == 0 ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace uninstall
