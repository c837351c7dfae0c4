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
    const char* unknown = "";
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
        {{"batch"}, 0, Action::Uninstall},
        {{""}, 0, Action::Uninstall},
        {{"--help"}, 0, Action::Help},
        {{"--version"}, 0, Action::Version},
        {{"--dry-run"}, 0, Action::DryRun},
        {{"--dry-run", "-batch"}, 1, Action::DryRun},
        // --help and --version win over every other option, the first of
        // the two when both appear.
        {{"-batch", "--help"}, 1, Action::Help},
        {{"--dry-run", "--version"}, 0, Action::Version},
        {{"--version", "--help"}, 0, Action::Version},
        {{"--help", "--version"}, 0, Action::Help},
        // "--" ends the options: what follows is ignored.
        {{"--", "-batch"}, 0, Action::Uninstall},
        {{"-batch", "--", "--bogus"}, 1, Action::Uninstall},
        {{"--", "--help"}, 0, Action::Uninstall},
    };
    for (const ArgumentCase& c : cases) {
        std::vector<const char*> argv = {"uninstall"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Uninstaller uninstaller(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(uninstaller.getBatch(), c.batch) << label(c.args);
        EXPECT_EQ(uninstaller.getAction(), c.action) << label(c.args);
        EXPECT_EQ(uninstaller.getUnknownOption(), "") << label(c.args);
    }
}

// Anything else with a leading '-' is an error, whatever else is given; the
// first one is named.
TEST(UninstallerArguments, UnknownOptionsWinOverEverything) {
    const ArgumentCase cases[] = {
        {{"--batch"}, 0, Action::BadOption, "--batch"},
        {{"-Batch"}, 0, Action::BadOption, "-Batch"},
        {{"-batch=1"}, 0, Action::BadOption, "-batch=1"},
        {{"-batchx"}, 0, Action::BadOption, "-batchx"},
        {{"-batc"}, 0, Action::BadOption, "-batc"},
        {{"-"}, 0, Action::BadOption, "-"},
        {{"-batch", "-x"}, 1, Action::BadOption, "-x"},
        {{"--help", "-x", "-y"}, 0, Action::BadOption, "-x"},
        {{"-help", "-version", "--HELP", "--dry-run=1"}, 0, Action::BadOption, "-help"},
        {{"--version", "--dryrun"}, 0, Action::BadOption, "--dryrun"},
    };
    for (const ArgumentCase& c : cases) {
        std::vector<const char*> argv = {"uninstall"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Uninstaller uninstaller(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(uninstaller.getBatch(), c.batch) << label(c.args);
        EXPECT_EQ(uninstaller.getAction(), c.action) << label(c.args);
        EXPECT_EQ(uninstaller.getUnknownOption(), c.unknown) << label(c.args);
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
