// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/logger.h"
#include "toolkit.h"
#include "util/file.h"
#include "util/language.h"

namespace uninstall {
namespace {

using test::widen;

using test::pathExists;
using test::TempDir;
using test::writeFile;

// Runs the built mkinstalllog program in a child process and judges it from outside: by its exit
// status, its captured messages and the log it writes. runTool starts the program and returns a
// ToolResult. MkInstallLogTest lays out a small product tree, and loadLog and itemsOf read the log
// back through Logger, which can also roll the installation back. A test checks the status before
// it loads a log, since a failed run writes none. Status 0 covers runs that only warn, 2 means
// unusable arguments and 1 a tree or path that cannot be used.
struct ToolResult {
    // Stays -1 when the fork or the wait fails or a signal ends the tool, so it equals none of the
    // exit codes the tests expect.
    int status = -1;
    std::string output;  // stdout and stderr together
};

// A path compiled in through UNINSTALL_MKINSTALLLOG wins. Without it the program is sought under
// the directory the environment names, or under the current directory when the variable is unset.
std::string toolPath() {
#ifdef UNINSTALL_MKINSTALLLOG
    return UNINSTALL_MKINSTALLLOG;
#else
    const char* binaryDir = std::getenv("UNINSTALL_TEST_BINARY_DIR");
    return std::string(binaryDir ? binaryDir : ".") + "/tools/mkinstalllog";
#endif
}

// Runs the built tool with `args`; `locale`, when given, becomes LC_ALL.
// `input`, when given, is a file that becomes standard input.
ToolResult runTool(const std::vector<std::string>& args, const std::string& scratch,
                   const char* locale = nullptr, const char* input = nullptr) {
    // The capture file is truncated by each run that uses the same scratch directory. It must lie
    // outside the product tree, or the tool would find it there and log it.
    const std::string outputPath = scratch + "/tool-output";
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Standard output and standard error become copies of one descriptor. They share one file
        // offset, so the two streams follow each other in the file instead of overwriting each
        // other.
        const int fd = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        if (input) {
            const int in = ::open(input, O_RDONLY);
            ::dup2(in, 0);
        }
        if (locale) {
            ::setenv("LC_ALL", locale, 1);
        }
        // The array only borrows its pointers, so program and args must live until execv. The
        // const_cast is there because execv takes pointers to non-const char; it does not write
        // through them.
        std::vector<char*> argv;
        const std::string program = toolPath();
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        // execv finds the end of the arguments by this null pointer. It returns only on failure,
        // and then the child must leave through _exit: returning would run the rest of the test a
        // second time, and a plain exit would flush stdio buffers copied from the parent. The
        // parent sees status 127 in that case.
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ToolResult result;
    int status = 0;
    // Only a normal exit has an exit code, so WIFEXITED has to hold before WEXITSTATUS is read.
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    }
    // Read after the wait, when the child has ended and its output is complete.
    result.output = test::readFile(outputPath);
    return result;
}

// GoogleTest builds a new fixture for each test, so each one starts from its own tree: a library
// in lib, a link to it, a file with a blank in its name and an uninstall program. A default run
// logs this as eight items: these four files, lib, the product directory, the log and its record.
// Several tests count on that number.
class MkInstallLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        selectLanguage(lang::English);
        ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((root + "/lib").c_str(), 0755), 0);
        writeFile(root + "/lib/libx.so", "x");
        writeFile(root + "/read me.txt", "r");
        writeFile(root + "/uninstall", "#!/bin/sh\n");
        // The target is relative to the link's own directory. The link is logged as a file under
        // its own name, separately from the library it points to.
        ASSERT_EQ(::symlink("lib/libx.so", (root + "/libx.so").c_str()), 0);
    }

    // Loads through the same Logger class that performs the rollback, so a log that passes here is
    // one the uninstalling side can parse.
    Logger loadLog(const std::string& path) {
        Logger logger;
        File file(path);
        logger.load(file);
        return logger;
    }

    // Each item as "d path", "r path" (recursive) or "f path".
    std::vector<std::wstring> itemsOf(const std::string& path) {
        Logger logger = loadLog(path);
        std::vector<std::wstring> items;
        for (const LogItem& item : logger.getItems()) {
            // Any kind other than the two directory kinds is shown as "f", so this form cannot
            // tell a file from, say, a registry key.
            const wchar_t* kind = item.kind == KindDirectory            ? L"d "
                                  : item.kind == KindRecursiveDirectory ? L"r "
                                                                        : L"f ";
            items.push_back(kind + std::wstring(item.path));
        }
        return items;
    }

    // Lists one level only. directory_iterator gives entries in no fixed order, so they are sorted
    // to make two snapshots comparable.
    std::vector<std::string> namesInRoot() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Kept apart from the product's parent directory, so that captures, lists and templates do not
    // end up in a tree under test.
    TempDir scratch;
    TempDir dir;
    // Must be declared after dir, because members are initialized in declaration order and this
    // one uses dir. The blank in the name sends a path with a space through each test, and the
    // name is also the default product name.
    std::string root = dir / "My Product";
};

TEST_F(MkInstallLogTest, WritesALogTheUninstallerReadsAndRemoves) {
    const ToolResult result = runTool({root}, scratch.path());
    ASSERT_EQ(result.status, 0) << result.output;
    Logger logger = loadLog(root + "/install.log");
    EXPECT_EQ(logger.getProductName(), L"My Product");
    // The language when no --language is given.
    EXPECT_EQ(logger.getLanguage(), 1);
    EXPECT_EQ(logger.getHookLibrary(), nullptr);
    const std::wstring w = widen(root);
    std::vector<std::wstring> items;
    for (const LogItem& item : logger.getItems()) {
        items.push_back((item.kind == KindDirectory ? L"d " : L"f ") + std::wstring(item.path));
    }
    // Entries come in name order and a directory follows what it holds, since it can be removed
    // only once it is empty. The log's record, the log and the uninstall program are taken out of
    // that order and put just before the product directory.
    EXPECT_EQ(items, (std::vector<std::wstring>{
                         L"f " + w + L"/lib/libx.so",
                         L"d " + w + L"/lib",
                         L"f " + w + L"/libx.so",
                         L"f " + w + L"/read me.txt",
                         L"f " + w + L"/install.log.record",
                         L"f " + w + L"/install.log",
                         L"f " + w + L"/uninstall",
                         L"d " + w,
                     }));
    // The rollback acts on the real files. That root itself is gone afterwards shows that the log
    // left nothing in the tree unnamed.
    EXPECT_EQ(logger.rollback(), std::nullopt);
    EXPECT_FALSE(pathExists(root));
}

TEST_F(MkInstallLogTest, TakesItsOptions) {
    const std::string output = scratch / "elsewhere.log";
    // An option's value may be the next argument or follow an equals sign; both forms are used
    // here. With the output in scratch, the log and its record drop out of the usual eight items,
    // which leaves six.
    const ToolResult result = runTool(
        {"--product", "Other", "--language=5", "--hook", "/opt/h.so", "--output", output, root},
        scratch.path());
    ASSERT_EQ(result.status, 0) << result.output;
    Logger logger = loadLog(output);
    EXPECT_EQ(logger.getProductName(), L"Other");
    EXPECT_EQ(logger.getLanguage(), 5);
    ASSERT_NE(logger.getHookLibrary(), nullptr);
    EXPECT_EQ(*logger.getHookLibrary(), L"/opt/h.so");
    // A log outside the directory is not part of the product.
    EXPECT_EQ(logger.getItemCount(), 6);
    EXPECT_FALSE(pathExists(root + "/install.log"));
}

// A name is logged as the text of its UTF-8 bytes whatever the locale: a
// build container's C locale and a single-byte locale log the same text as
// UTF-8, so the log names the same files wherever it was written.
TEST_F(MkInstallLogTest, LogsNamesAsUtf8WhateverTheLocale) {
    writeFile(root + "/\xc3\xa9t\xc3\xa9.txt", "e");
    std::string first;
    for (const char* locale : {"en_US.UTF-8", "C", "de_DE.ISO-8859-1"}) {
        const ToolResult result = runTool({root}, scratch.path(), locale);
        ASSERT_EQ(result.status, 0) << locale << ": " << result.output;
        Logger logger = loadLog(root + "/install.log");
        bool found = false;
        for (const LogItem& item : logger.getItems()) {
            found = found || item.path == widen(root) + L"/\u00e9t\u00e9.txt";
        }
        EXPECT_TRUE(found) << locale;
        const std::string log = test::readFile(root + "/install.log");
        // The first locale's log becomes the reference, and the logs of the other two must equal
        // it byte for byte.
        if (first.empty()) {
            first = log;
        }
        EXPECT_EQ(log, first) << locale;
        // Removed so that the next locale has to write a log of its own and cannot pass on this
        // one.
        ASSERT_EQ(::unlink((root + "/install.log").c_str()), 0);
    }
}

// A name whose bytes are no UTF-8 (a Latin-1 "\xe9", a stray continuation
// byte) has no text to log, under a single-byte locale too, and no log is
// written.
TEST_F(MkInstallLogTest, RefusesNamesThatAreNotUtf8) {
    for (const char* locale : {"en_US.UTF-8", "de_DE.ISO-8859-1", "C"}) {
        // The last name ends in c3, the lead byte of a two-byte sequence whose second byte is
        // absent.
        for (const char* name : {"/caf\xe9.txt", "/\x80", "/ab\xc3"}) {
            writeFile(root + name, "x");
            const ToolResult result = runTool({root}, scratch.path(), locale);
            EXPECT_EQ(result.status, 1) << locale << ": " << result.output;
            EXPECT_NE(result.output.find("cannot convert"), std::string::npos) << result.output;
            EXPECT_FALSE(pathExists(root + "/install.log"));
            // Each bad name is taken away before the next, so that every run fails because of its
            // own name.
            ASSERT_EQ(::unlink((root + name).c_str()), 0);
        }
    }
}

TEST_F(MkInstallLogTest, ReportsErrors) {
    // Each case pairs its arguments with the exit status and a piece of the expected message.
    // Languages 0 and 11 are refused as out of range, and "+3" is refused although common number
    // parsers accept a sign. The root directory counts as a bad argument, status 2, while an
    // absent directory or a plain file gives 1.
    struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{}, 2, "missing product directory"},
        {{root, root}, 2, "more than one"},
        {{"--language", "0", root}, 2, "bad language '0'"},
        {{"--language", "11", root}, 2, "bad language '11'"},
        {{"--language", "two", root}, 2, "bad language 'two'"},
        {{"--language", "+3", root}, 2, "bad language '+3'"},
        {{"--language"}, 2, "needs a value"},
        {{"--colour", root}, 2, "unknown option '--colour'"},
        {{"--product", "a\nb", root}, 2, "product name contains a line feed"},
        {{"--hook", "/h\n.so", root}, 2, "hook library contains a line feed"},
        {{dir / "absent"}, 1, "cannot find directory"},
        {{root + "/read me.txt"}, 1, "is not a directory"},
        {{"/"}, 2, "root directory"},
        {{"--output", dir / "absent/x.log", root}, 1, "cannot find the directory"},
    };
    for (const auto& c : cases) {
        const ToolResult result = runTool(c.args, scratch.path());
        // Shows the arguments in brackets in a failure message, so that empty values and blanks
        // can be seen.
        std::string shown;
        for (const auto& a : c.args) {
            shown += "[" + a + "]";
        }
        EXPECT_EQ(result.status, c.status) << shown << "\n" << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << shown << "\n" << result.output;
    }
    // One check serves all the cases, because they share a tree and none of them may have written
    // a log.
    EXPECT_FALSE(pathExists(root + "/install.log"));

    const ToolResult help = runTool({"--help"}, scratch.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("Usage: mkinstalllog"), std::string::npos);
}

TEST_F(MkInstallLogTest, RefusesPathsTheLogCannotHold) {
    // The log holds one item a line, so a line feed would split the path in two. A blank at the
    // end is refused as well, while one inside a name, as in "read me.txt", is accepted.
    for (const char* name : {"/bad\nname", "/trailing blank "}) {
        writeFile(root + name, "x");
        const ToolResult result = runTool({root}, scratch.path());
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_NE(result.output.find("cannot log"), std::string::npos) << result.output;
        // No partial log is left behind.
        EXPECT_FALSE(pathExists(root + "/install.log"));
        ASSERT_EQ(::unlink((root + name).c_str()), 0);
    }
}

// A failed run leaves what stood at the output path as it was, and nothing
// of its own beside it.
TEST_F(MkInstallLogTest, FailedRunKeepsTheExistingLog) {
    writeFile(root + "/install.log", "the log of an earlier run");
    writeFile(root + "/bad\nname", "x");
    // Taken after the bad file is made, so the comparison below covers anything the failed run
    // might add or remove, a temporary file included.
    const std::vector<std::string> before = namesInRoot();
    const ToolResult result = runTool({root}, scratch.path());
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_EQ(test::readFile(root + "/install.log"), "the log of an earlier run");
    EXPECT_EQ(namesInRoot(), before);

    // Once the tree can be logged, the old log is replaced and listed once.
    ASSERT_EQ(::unlink((root + "/bad\nname").c_str()), 0);
    const ToolResult again = runTool({root}, scratch.path());
    ASSERT_EQ(again.status, 0) << again.output;
    const std::vector<std::wstring> items = itemsOf(root + "/install.log");
    EXPECT_EQ(std::count(items.begin(), items.end(), L"f " + widen(root) + L"/install.log"), 1);
    // The same eight as for a fresh tree: the earlier log adds no item of its own.
    EXPECT_EQ(items.size(), 8u);
}

// A log deeper in the product is listed once, before its directory, and
// the temporary file it was written to never.
TEST_F(MkInstallLogTest, LogsALogInASubdirectoryOnce) {
    // The second run finds the first run's x.log already in the tree. It must not list that file
    // once as an ordinary entry and again as the log.
    for (int run = 0; run < 2; ++run) {
        const ToolResult result = runTool({"--output", root + "/lib/x.log", root}, scratch.path());
        ASSERT_EQ(result.status, 0) << result.output;
    }
    const std::wstring w = widen(root);
    EXPECT_EQ(itemsOf(root + "/lib/x.log"), (std::vector<std::wstring>{
                                                L"f " + w + L"/lib/libx.so",
                                                L"f " + w + L"/lib/x.log.record",
                                                L"f " + w + L"/lib/x.log",
                                                L"d " + w + L"/lib",
                                                L"f " + w + L"/libx.so",
                                                L"f " + w + L"/read me.txt",
                                                L"f " + w + L"/uninstall",
                                                L"d " + w,
                                            }));
}

TEST_F(MkInstallLogTest, RefusesAnOutputThatIsNotARegularFile) {
    const std::string canary = scratch / "canary";
    writeFile(canary, "keep me");
    // Both links lead to the canary. A tool that opened its output through a link would overwrite
    // the canary, which is read back at the end.
    ASSERT_EQ(::symlink(canary.c_str(), (scratch / "link.log").c_str()), 0);
    ASSERT_EQ(::symlink(canary.c_str(), (root + "/install.log").c_str()), 0);
    ASSERT_EQ(::mkdir((scratch / "dir.log").c_str(), 0755), 0);
    // The first case has no --output, so it meets the link standing at the default place,
    // install.log in the product directory.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {root},
             {"--output", scratch / "link.log", root},
             {"--output", scratch / "dir.log", root},
         }) {
        const ToolResult result = runTool(args, scratch.path());
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_NE(result.output.find("not a regular file"), std::string::npos) << result.output;
    }
    EXPECT_EQ(test::readFile(canary), "keep me");
    // The link and the directory must also survive as what they are: replacing them with a regular
    // log would be as wrong as writing through them.
    EXPECT_TRUE(std::filesystem::is_symlink(root + "/install.log"));
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "dir.log"));
}

TEST_F(MkInstallLogTest, RelativeLogsTheProductRelativeToItself) {
    // A directory whose name is just a tilde, and below it a file whose name begins with a blank.
    // Order still follows the plain names: the blank sorts before "lib" and the tilde after "read
    // me.txt", whatever "./" is put in front. The product directory itself becomes ".".
    ASSERT_EQ(::mkdir((root + "/~").c_str(), 0755), 0);
    writeFile(root + "/~/home", "h");
    writeFile(root + "/ lead", "l");
    ASSERT_EQ(runTool({"--relative", root}, scratch.path()).status, 0);
    EXPECT_EQ(itemsOf(root + "/install.log"),
              (std::vector<std::wstring>{
                  // Names the uninstaller would expand or trim keep a "./".
                  L"f ./ lead",
                  L"f lib/libx.so",
                  L"d lib",
                  L"f libx.so",
                  L"f read me.txt",
                  L"f ./~/home",
                  L"d ./~",
                  L"f install.log.record",
                  L"f install.log",
                  L"f uninstall",
                  L"d .",
              }));
}

TEST_F(MkInstallLogTest, RootLogsTheStagingTreeAsInstalled) {
    // The stage is the parent of root, so cutting it off the front leaves "/My Product" as the
    // installed path. The hook is given as an installed path too and is looked up beneath the
    // stage.
    const std::string stage = dir.path();
    const ToolResult result =
        runTool({"--root", stage, "--hook", "/My Product/lib/libx.so", root}, scratch.path());
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");  // the hook exists in the staging tree
    const std::vector<std::wstring> items = itemsOf(root + "/install.log");
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items.front(), L"f /My Product/lib/libx.so");
    EXPECT_EQ(items.back(), L"d /My Product");

    // The scratch directory does not contain the product, so no installed path can be formed.
    const ToolResult outside = runTool({"--root", scratch.path(), root}, scratch.path());
    EXPECT_EQ(outside.status, 2) << outside.output;
    EXPECT_NE(outside.output.find("not inside the staging directory"), std::string::npos);
    // A product that is itself the staging directory is refused too: with the stage cut off,
    // nothing would be left but the root directory.
    const ToolResult whole = runTool({"--root", root, root}, scratch.path());
    EXPECT_EQ(whole.status, 2) << whole.output;
}

// A list such as CMake's install_manifest.txt: staged or installed paths,
// from a file or from standard input.
TEST_F(MkInstallLogTest, FromListLogsTheListedFilesAndTheirDirectories) {
    // This directory holds a file the list does not name, so neither may appear in the log. The
    // same goes for the libx.so link.
    ASSERT_EQ(::mkdir((root + "/unlisted").c_str(), 0755), 0);
    writeFile(root + "/unlisted/x", "x");
    const std::string list = scratch / "install_manifest.txt";
    // The list mixes staged paths with an installed one and has an empty line, which is skipped.
    // The uninstall program is named as well, yet it is logged once and in its usual place near
    // the end.
    writeFile(list, root + "/lib/libx.so\n/My Product/read me.txt\n\n" + root + "/uninstall\n");
    for (const char* source : {"file", "stdin"}) {
        const bool fromStdin = std::string(source) == "stdin";
        // A list named "-" is read from standard input, so only that round passes the list file as
        // the child's input.
        const ToolResult result =
            runTool({"--root", dir.path(), "--from-list", fromStdin ? "-" : list, root},
                    scratch.path(), nullptr, fromStdin ? list.c_str() : nullptr);
        ASSERT_EQ(result.status, 0) << source << "\n" << result.output;
        EXPECT_EQ(itemsOf(root + "/install.log"), (std::vector<std::wstring>{
                                                      L"f /My Product/lib/libx.so",
                                                      L"d /My Product/lib",
                                                      L"f /My Product/read me.txt",
                                                      L"f /My Product/install.log.record",
                                                      L"f /My Product/install.log",
                                                      L"f /My Product/uninstall",
                                                      L"d /My Product",
                                                  }))
            << source;
    }
    // A listed file that does not exist ends the run with status 1 instead of being left out.
    writeFile(list, root + "/absent\n");
    const ToolResult missing = runTool({"--from-list", list, root}, scratch.path());
    EXPECT_EQ(missing.status, 1) << missing.output;
    EXPECT_NE(missing.output.find("cannot find listed file"), std::string::npos);
}

// --exclude leaves out what a pattern matches (a base name, a path relative
// to the product, an installed path) and never looks into an excluded
// directory: a name no log can hold there does not stop the run.
TEST_F(MkInstallLogTest, ExcludeLeavesOutWhatItMatchesWithoutLookingIn) {
    ASSERT_EQ(::mkdir((root + "/cache").c_str(), 0755), 0);
    // The byte e9 followed by the end of the name is not UTF-8, so any run that looked into cache
    // would fail with "cannot convert".
    writeFile(root + "/cache/caf\xe9", "not UTF-8");
    writeFile(root + "/lib/x.pyc", "x");
    const std::wstring w = widen(root);
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::wstring> items;
    } cases[] = {
        {"base names, a directory among them",
         {"--exclude", "cache", "--exclude=*.pyc", root},
         {L"f " + w + L"/lib/libx.so", L"d " + w + L"/lib", L"f " + w + L"/libx.so",
          L"f " + w + L"/read me.txt", L"f " + w + L"/install.log.record",
          L"f " + w + L"/install.log", L"f " + w + L"/uninstall", L"d " + w}},
        {"relative and installed paths",
         {"--exclude", "cache/", "--exclude", "lib/*", "--exclude", root + "/read me.txt", root},
         {L"d " + w + L"/lib", L"f " + w + L"/libx.so", L"f " + w + L"/install.log.record",
          L"f " + w + L"/install.log", L"f " + w + L"/uninstall", L"d " + w}},
    };
    // The second case runs with the first one's log still in the tree, and that log must again be
    // listed only once.
    for (const auto& c : cases) {
        const ToolResult result = runTool(c.args, scratch.path());
        ASSERT_EQ(result.status, 0) << c.name << "\n" << result.output;
        EXPECT_EQ(result.output, "") << c.name;
        EXPECT_EQ(itemsOf(root + "/install.log"), c.items) << c.name;
    }

    // A list: excluded names and what lies in an excluded directory.
    const std::string list = scratch / "list";
    // The list names an excluded file with an unloggable name, one that "*.pyc" matches and two
    // that stay. With lib, the product directory, the log and its record, those two make the six
    // items expected.
    writeFile(list, root + "/cache/caf\xe9\n" + root + "/lib/x.pyc\n" + root + "/lib/libx.so\n" +
                        root + "/uninstall\n");
    const ToolResult listed = runTool(
        {"--exclude", "cache", "--exclude", "*.pyc", "--from-list", list, root}, scratch.path());
    ASSERT_EQ(listed.status, 0) << listed.output;
    EXPECT_EQ(
        itemsOf(root + "/install.log"),
        (std::vector<std::wstring>{L"f " + w + L"/lib/libx.so", L"d " + w + L"/lib",
                                   L"f " + w + L"/install.log.record", L"f " + w + L"/install.log",
                                   L"f " + w + L"/uninstall", L"d " + w}));
}

// --recursive logs a directory the product fills at run time as one item in
// its directory's place, in a walk and from a list alike, and refuses what
// it cannot stand for.
TEST_F(MkInstallLogTest, RecursiveLogsADirectoryAsOneItem) {
    ASSERT_EQ(::mkdir((root + "/var").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root + "/var/cache").c_str(), 0755), 0);
    writeFile(root + "/var/cache/entry", "x");
    writeFile(root + "/var/state", "x");
    const std::wstring w = widen(root);
    // The one "r" item replaces the cache directory and its entry file. var keeps its own item,
    // because it also holds state, which is logged by itself. The same list serves the walks and
    // the file list, so all of them must agree in content and order.
    const std::vector<std::wstring> expected = {L"f " + w + L"/lib/libx.so",
                                                L"d " + w + L"/lib",
                                                L"f " + w + L"/libx.so",
                                                L"f " + w + L"/read me.txt",
                                                L"r " + w + L"/var/cache",
                                                L"f " + w + L"/var/state",
                                                L"d " + w + L"/var",
                                                L"f " + w + L"/install.log.record",
                                                L"f " + w + L"/install.log",
                                                L"f " + w + L"/uninstall",
                                                L"d " + w};
    // The directory may be given relative to the product or as a full path with a slash at the
    // end.
    for (const std::string& named : {std::string("var/cache"), root + "/var/cache/"}) {
        const ToolResult result = runTool({"--recursive", named, root}, scratch.path());
        ASSERT_EQ(result.status, 0) << named << "\n" << result.output;
        EXPECT_EQ(itemsOf(root + "/install.log"), expected) << named;
    }
    const std::string list = scratch / "list";
    // The list names var/cache/entry, which the recursive item already covers and which must
    // therefore not get an item of its own.
    writeFile(list, root + "/lib/libx.so\n" + root + "/libx.so\n" + root + "/read me.txt\n" + root +
                        "/var/cache/entry\n" + root + "/var/state\n" + root + "/uninstall\n");
    const ToolResult listed =
        runTool({"--recursive", "var/cache", "--from-list", list, root}, scratch.path());
    ASSERT_EQ(listed.status, 0) << listed.output;
    EXPECT_EQ(itemsOf(root + "/install.log"), expected);

    // Made only now, since in the runs above the link would have been logged as one more item.
    ASSERT_EQ(::symlink("var", (root + "/link").c_str()), 0);
    // Without this the log of the runs above would still stand, and the check that a refused run
    // writes none would fail.
    ASSERT_EQ(::unlink((root + "/install.log").c_str()), 0);
    // Status 1 marks what the tree decides: an absent path, a plain file, a way through a link.
    // Status 2 marks arguments that are wrong in themselves: the product directory or its parent,
    // one recursive directory inside another, one below an excluded directory, or an empty value.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } refused[] = {
        {{"--recursive", "absent", root}, 1, "cannot find directory"},
        {{"--recursive", "var/state", root}, 1, "not a directory"},
        {{"--recursive", "link/cache", root}, 1, "symbolic link"},
        {{"--recursive", "..", root}, 2, "not inside"},
        {{"--recursive", ".", root}, 2, "not inside"},
        {{"--recursive", "var", "--recursive", "var/cache", root}, 2, "lies in"},
        {{"--exclude", "var", "--recursive", "var/cache", root}, 2, "is excluded"},
        {{"--recursive", "", root}, 2, "needs a non-empty value"},
    };
    // args[1] is the value of the first option, present in each of the cases.
    for (const auto& c : refused) {
        const ToolResult result = runTool(c.args, scratch.path());
        EXPECT_EQ(result.status, c.status) << c.args[1] << "\n" << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
        EXPECT_FALSE(pathExists(root + "/install.log"));
    }
}

// A list of installed files leads to directories other software shares when
// the product directory is one of them: each is named in a warning, and
// none becomes a recursive item.
TEST_F(MkInstallLogTest, WarnsAboutSharedDirectoriesLoggedAsTheProducts) {
    // With dir as the staging directory this installs as /usr/local.
    const std::string local = dir / "usr/local";
    std::filesystem::create_directories(local + "/bin");
    std::filesystem::create_directories(local + "/share/tool");
    writeFile(local + "/bin/tool", "x");
    writeFile(local + "/share/tool/data", "x");
    writeFile(local + "/uninstall", "#!/bin/sh\n");
    // Gives the second product, share/tool, its uninstall program. Without it that run would warn
    // that the program is missing, and the test searches its output for any warning at all.
    writeFile(local + "/share/tool/uninstall", "#!/bin/sh\n");
    const std::string list = scratch / "install_manifest.txt";
    writeFile(list, "/usr/local/bin/tool\n/usr/local/share/tool/data\n");
    const ToolResult result =
        runTool({"--root", dir.path(), "--from-list", list, local}, scratch.path());
    ASSERT_EQ(result.status, 0) << result.output;
    // The text after the path is part of the search, so a warning about /usr/local/bin does not
    // pass for one about /usr/local.
    for (const char* shared : {"/usr/local/bin", "/usr/local/share", "/usr/local"}) {
        EXPECT_NE(result.output.find(std::string("warning: ") + shared +
                                     " is a directory other software shares"),
                  std::string::npos)
            << shared << "\n"
            << result.output;
    }
    // share/tool bears no shared name, so it is logged without a warning although its parent gets
    // one.
    EXPECT_EQ(result.output.find("/usr/local/share/tool is"), std::string::npos) << result.output;

    // The product's own directory gives no warning.
    const ToolResult own =
        runTool({"--root", dir.path(), "--from-list", list, local + "/share/tool"}, scratch.path());
    // The list is unchanged and so still names /usr/local/bin/tool, outside this product
    // directory. The run succeeds without a word about it.
    ASSERT_EQ(own.status, 0) << own.output;
    EXPECT_EQ(own.output.find("warning"), std::string::npos) << own.output;

    const ToolResult recursive =
        runTool({"--root", dir.path(), "--recursive", "bin", local}, scratch.path());
    // What is a warning for a plain directory item is an error here, as a recursive item stands
    // for everything in the directory, other software's files included.
    EXPECT_EQ(recursive.status, 1) << recursive.output;
    EXPECT_NE(recursive.output.find("refusing to log /usr/local/bin"), std::string::npos)
        << recursive.output;
}

TEST_F(MkInstallLogTest, WithUninstallerCopiesTheTemplateAndLogsItLast) {
    // Removed so that the program found afterwards can only be the tool's copy.
    ASSERT_EQ(::unlink((root + "/uninstall").c_str()), 0);
    const std::string templ = scratch / "template";
    writeFile(templ, "#!/bin/sh\necho template\n");
    const ToolResult result = runTool({"--with-uninstaller=" + templ, root}, scratch.path());
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(test::readFile(root + "/uninstall"), "#!/bin/sh\necho template\n");
    // The copy has to be executable, or nobody could start it as a program.
    EXPECT_EQ(::access((root + "/uninstall").c_str(), X_OK), 0);
    const std::vector<std::wstring> items = itemsOf(root + "/install.log");
    ASSERT_EQ(items.size(), 8u);
    // Index 7 is the product directory, so the copied program is the last file logged. It counts
    // among the usual eight like one that was there from the start.
    EXPECT_EQ(items[4], L"f " + widen(root) + L"/install.log.record");
    EXPECT_EQ(items[5], L"f " + widen(root) + L"/install.log");
    EXPECT_EQ(items[6], L"f " + widen(root) + L"/uninstall");

    // Without a program, the one beside the tool's installed place.
    ASSERT_EQ(::unlink((root + "/uninstall").c_str()), 0);
    // A program can be given only after an equals sign. Here the next argument is the product
    // directory and must not be taken for the program.
    const ToolResult found = runTool({"--with-uninstaller", root}, scratch.path());
    ASSERT_EQ(found.status, 0) << found.output;
    // The template above is 24 bytes long, so a size over 1000 shows that the real program was
    // copied.
    EXPECT_GT(test::readFile(root + "/uninstall").size(), 1000u);
}

TEST_F(MkInstallLogTest, WarnsAboutAMissingUninstallerOrHook) {
    ASSERT_EQ(::unlink((root + "/uninstall").c_str()), 0);
    // One run earns both warnings. Neither stops it: the status is 0 and the log is written.
    const ToolResult result = runTool({"--hook", "lib/absent.so", root}, scratch.path());
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("warning: " + root + " holds no uninstall program"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("warning: the hook library lib/absent.so does not exist"),
              std::string::npos)
        << result.output;
    EXPECT_TRUE(pathExists(root + "/install.log"));

    // A bare name is the dynamic loader's to find.
    writeFile(root + "/uninstall", "#!/bin/sh\n");
    // No libfoo.so exists in the tree, and still nothing is printed: only a hook with a slash in
    // it is looked up as a path. The uninstall program is back in place, so that warning is gone
    // too.
    const ToolResult quiet = runTool({"--hook", "libfoo.so", root}, scratch.path());
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.output, "");

    // A script runs only when it may be executed.
    writeFile(root + "/lib/prerm", "#!/bin/sh\nexit 0\n");
    // The mode is set outright, so the result does not hang on how writeFile creates files or on
    // the umask. The relative hook lib/prerm is found in the product directory, not in the
    // directory the test runs from.
    ASSERT_EQ(::chmod((root + "/lib/prerm").c_str(), 0644), 0);
    const ToolResult script = runTool({"--hook", "lib/prerm", root}, scratch.path());
    EXPECT_EQ(script.status, 0) << script.output;
    EXPECT_NE(script.output.find("warning: the hook lib/prerm begins with #! but is not "
                                 "executable: it would be loaded as a library"),
              std::string::npos)
        << script.output;
    // Only the mode changes between the two runs, so the execute permission alone decides whether
    // the tool warns.
    ASSERT_EQ(::chmod((root + "/lib/prerm").c_str(), 0755), 0);
    const ToolResult runs = runTool({"--hook", "lib/prerm", root}, scratch.path());
    EXPECT_EQ(runs.status, 0);
    EXPECT_EQ(runs.output, "");
}

TEST_F(MkInstallLogTest, ShowsVersionAndLicence) {
    const ToolResult result = runTool({"--version"}, scratch.path());
    EXPECT_EQ(result.status, 0);
    // rfind with position 0 can match only at the start, so this tests for a prefix: the version
    // text must be the first thing printed.
    EXPECT_EQ(result.output.rfind("mkinstalllog (uninstall) ", 0), 0u) << result.output;
    EXPECT_NE(result.output.find("Copyright (c) 2026 The uninstall authors"), std::string::npos);
    EXPECT_NE(result.output.find("License MIT"), std::string::npos);
}

}  // namespace
}  // namespace uninstall
