// SPDX-License-Identifier: MIT
#include "uninstaller/uninstaller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace uninstall {
namespace {

struct ArgumentCase {
    std::vector<const char*> args;  // after the program name
    int batch;
    Action action;
};

std::string label(const std::vector<const char*>& args) {
    std::string out;
    for (const char* arg : args) {
        out += std::string("[") + arg + "]";
    }
    return out;
}

TEST(UninstallerArguments, RecognisesExactlyTheOptionWords) {
    const ArgumentCase cases[] = {
        {{}, 0, Action::Uninstall},
        {{"-batch"}, 1, Action::Uninstall},
        {{"foo", "-batch", "bar"}, 1, Action::Uninstall},
        {{"-batch", "-batch"}, 1, Action::Uninstall},
        {{"--batch"}, 0, Action::Uninstall},
        {{"-Batch"}, 0, Action::Uninstall},
        {{"batch"}, 0, Action::Uninstall},
        {{"-batch=1"}, 0, Action::Uninstall},
        {{"-batchx"}, 0, Action::Uninstall},
        {{"-batc"}, 0, Action::Uninstall},
        {{""}, 0, Action::Uninstall},
        {{"--help"}, 0, Action::Help},
        {{"--version"}, 0, Action::Version},
        {{"--dry-run"}, 0, Action::DryRun},
        {{"--dry-run", "-batch"}, 1, Action::DryRun},
        // --help and --version win over every other argument, the first of
        // the two when both appear.
        {{"-batch", "--help"}, 1, Action::Help},
        {{"--dry-run", "--version"}, 0, Action::Version},
        {{"--version", "--help"}, 0, Action::Version},
        {{"--help", "--version"}, 0, Action::Help},
        {{"-help", "-version", "--HELP", "--dry-run=1"}, 0, Action::Uninstall},
    };
    for (const ArgumentCase& c : cases) {
        std::vector<const char*> argv = {"uninstall"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Uninstaller uninstaller(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(uninstaller.getBatch(), c.batch) << label(c.args);
        EXPECT_EQ(uninstaller.getAction(), c.action) << label(c.args);
    }
}

TEST(UninstallerArguments, NeverLooksAtTheProgramName) {
    const char* argv[] = {"-batch"};
    Uninstaller uninstaller(1, argv);
    EXPECT_EQ(uninstaller.getBatch(), 0);

    Uninstaller empty(0, argv);
    EXPECT_EQ(empty.getBatch(), 0);
    EXPECT_EQ(empty.getAction(), Action::Uninstall);
}

}  // namespace
}  // namespace uninstall
