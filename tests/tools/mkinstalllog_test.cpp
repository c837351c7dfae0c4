// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/logger.h"
#include "test_util.h"
#include "util/file.h"
#include "util/language.h"

namespace uninstall {
namespace {

using test::pathExists;
using test::TempDir;
using test::writeFile;

struct ToolResult {
    int status = -1;
    std::string output;  // stdout and stderr together
};

std::string toolPath() {
#ifdef UNINSTALL_MKINSTALLLOG
    return UNINSTALL_MKINSTALLLOG;
#else
    const char* binaryDir = std::getenv("UNINSTALL_TEST_BINARY_DIR");
    return std::string(binaryDir ? binaryDir : ".") + "/tools/mkinstalllog";
#endif
}

// Runs the built tool with `args`; `locale`, when given, becomes LC_ALL.
ToolResult runTool(const std::vector<std::string>& args, const std::string& scratch,
                   const char* locale = nullptr) {
    const std::string outputPath = scratch + "/tool-output";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        if (locale) {
            ::setenv("LC_ALL", locale, 1);
        }
        std::vector<char*> argv;
        const std::string program = toolPath();
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ToolResult result;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    }
    result.output = test::readFile(outputPath);
    return result;
}

std::wstring wide(const std::string& native) {
    return std::wstring(native.begin(), native.end());
}

class MkInstallLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        selectLanguage(lang::English);
        ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((root + "/lib").c_str(), 0755), 0);
        writeFile(root + "/lib/libx.so", "x");
        writeFile(root + "/read me.txt", "r");
        writeFile(root + "/uninstall", "#!/bin/sh\n");
        ASSERT_EQ(::symlink("lib/libx.so", (root + "/libx.so").c_str()), 0);
    }

    Logger loadLog(const std::string& path) {
        Logger logger;
        File file(path);
        logger.load(file);
        return logger;
    }

    TempDir scratch;
    TempDir dir;
    std::string root = dir / "My Product";
};

TEST_F(MkInstallLogTest, WritesALogTheUninstallerReadsAndRemoves) {
    const ToolResult result = runTool({root}, scratch.path());
    ASSERT_EQ(result.status, 0) << result.output;
    Logger logger = loadLog(root + "/install.log");
    EXPECT_EQ(logger.getProductName(), L"My Product");
    EXPECT_EQ(logger.getLanguage(), 1);
    EXPECT_EQ(logger.getHookLibrary(), nullptr);
    const std::wstring w = wide(root);
    std::vector<std::wstring> items;
    for (const LogItem& item : logger.getItems()) {
        items.push_back((item.kind == KindDirectory ? L"d " : L"f ") + std::wstring(item.path));
    }
    EXPECT_EQ(items, (std::vector<std::wstring>{
                         L"f " + w + L"/lib/libx.so",
                         L"d " + w + L"/lib",
                         L"f " + w + L"/libx.so",
                         L"f " + w + L"/read me.txt",
                         L"f " + w + L"/install.log",
                         L"f " + w + L"/uninstall",
                         L"d " + w,
                     }));
    EXPECT_EQ(logger.rollback(), std::nullopt);
    EXPECT_FALSE(pathExists(root));
}

TEST_F(MkInstallLogTest, TakesItsOptions) {
    const std::string output = scratch / "elsewhere.log";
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

TEST_F(MkInstallLogTest, ConvertsNamesInTheLocale) {
    writeFile(root + "/\xc3\xa9t\xc3\xa9.txt", "e");
    const ToolResult result = runTool({root}, scratch.path(), "en_US.UTF-8");
    ASSERT_EQ(result.status, 0) << result.output;
    Logger logger = loadLog(root + "/install.log");
    bool found = false;
    for (const LogItem& item : logger.getItems()) {
        found = found || item.path == wide(root) + L"/\u00e9t\u00e9.txt";
    }
    EXPECT_TRUE(found);

    // Under the C locale the same name cannot be converted.
    const ToolResult c = runTool({root}, scratch.path(), "C");
    EXPECT_EQ(c.status, 1) << c.output;
    EXPECT_FALSE(pathExists(root + "/install.log"));
}

TEST_F(MkInstallLogTest, ReportsErrors) {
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
        std::string shown;
        for (const auto& a : c.args) {
            shown += "[" + a + "]";
        }
        EXPECT_EQ(result.status, c.status) << shown << "\n" << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << shown << "\n" << result.output;
    }
    EXPECT_FALSE(pathExists(root + "/install.log"));

    const ToolResult help = runTool({"--help"}, scratch.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("Usage: mkinstalllog"), std::string::npos);
}

TEST_F(MkInstallLogTest, RefusesPathsTheLogCannotHold) {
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

}  // namespace
}  // namespace uninstall
