// SPDX-License-Identifier: MIT
#include "uninstaller/options.h"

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

// The options of a command line with `args` after the program name.
CommandLine parse(const std::vector<const char*>& args) {
    std::vector<const char*> argv = {"uninstall"};
    argv.insert(argv.end(), args.begin(), args.end());
    return parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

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
        const CommandLine options = parse(c.args);
        EXPECT_EQ(options.batch, c.batch) << label(c.args);
        EXPECT_EQ(options.action, c.action) << label(c.args);
        EXPECT_EQ(options.unknownOption, "") << label(c.args);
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
        const CommandLine options = parse(c.args);
        EXPECT_EQ(options.batch, c.batch) << label(c.args);
        EXPECT_EQ(options.action, c.action) << label(c.args);
        EXPECT_EQ(options.unknownOption, c.unknown) << label(c.args);
    }
}

// --report=FILE takes its file after '=' (the last one given) and needs an
// unattended run or a dry run; without a file it is an error whatever else
// is given. Help and version ignore a report; an unknown option's error is
// reported like any other.
TEST(UninstallerArguments, ReportOption) {
    const struct {
        std::vector<const char*> args;
        Action action;
        const char* report;  // null: none
        bool wanted;         // a report is written
    } cases[] = {
        {{"-batch", "--report=r.json"}, Action::Uninstall, "r.json", true},
        {{"--report=-", "--dry-run"}, Action::DryRun, "-", true},
        {{"-batch", "--report=a", "--report=b"}, Action::Uninstall, "b", true},
        {{"-batch", "--report==x"}, Action::Uninstall, "=x", true},
        {{"-batch", "--report=r.json", "-x"}, Action::BadOption, "r.json", true},
        {{"--help", "--report=r.json"}, Action::Help, "r.json", false},
        {{"-batch", "--", "--report"}, Action::Uninstall, nullptr, false},
        {{"--report=r.json"}, Action::BadOption, "r.json", false},
        {{"-batch", "--report"}, Action::BadOption, nullptr, false},
        {{"-batch", "--report="}, Action::BadOption, nullptr, false},
        {{"--version", "--report"}, Action::BadOption, nullptr, false},
        {{"-batch", "--reports=r.json"}, Action::BadOption, nullptr, false},
        {{"-batch", "--report", "r.json"}, Action::BadOption, nullptr, false},
    };
    for (const auto& c : cases) {
        const CommandLine options = parse(c.args);
        EXPECT_EQ(options.action, c.action) << label(c.args);
        if (c.report == nullptr) {
            EXPECT_FALSE(options.reportPath) << label(c.args);
        } else {
            EXPECT_EQ(options.reportPath, c.report) << label(c.args);
        }
        EXPECT_EQ(options.reportWanted, c.wanted) << label(c.args);
    }
}

TEST(UninstallerArguments, NeverLooksAtTheProgramName) {
    const char* argv[] = {"-batch"};
    EXPECT_EQ(parseCommandLine(1, argv).batch, 0);

    const CommandLine empty = parseCommandLine(0, argv);
    EXPECT_EQ(empty.batch, 0);
    EXPECT_EQ(empty.action, Action::Uninstall);
}

}  // namespace
}  // namespace uninstall
