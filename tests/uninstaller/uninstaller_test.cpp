// SPDX-License-Identifier: MIT
#include "uninstaller/uninstaller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace uninstall {
namespace {

// Feeds command lines to Uninstaller and checks the batch flag, action, unknown option and report
// path it derives from them. Most tests walk a table: each row's words are placed behind a program
// name, an Uninstaller is built from the array, and its getters are compared with the row. The
// rows fix an order of precedence: a bad option beats help and version, these beat a dry run, and
// a plain uninstall is what remains. A failing row is identified by label().
struct ArgumentCase {
    std::vector<const char*> args;  // after the program name
    int batch;
    Action action;
    const char* unknown = "";
};

// The brackets keep word boundaries and empty words visible: {"-batch", "--help"} gives
// "[-batch][--help]", {""} gives "[]", and no words at all give an empty label.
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
        // No null pointer follows the last word, so the count passed here is the only bound on the
        // array.
        Uninstaller uninstaller(static_cast<int>(argv.size()), argv.data());
        // This is a flag and not a tally: giving "-batch" twice still yields 1.
        EXPECT_EQ(uninstaller.getBatch(), c.batch) << label(c.args);
        EXPECT_EQ(uninstaller.getAction(), c.action) << label(c.args);
        // Words without a leading '-', such as "foo" or the empty one, are passed over and not
        // reported as unknown.
        EXPECT_EQ(uninstaller.getUnknownOption(), "") << label(c.args);
    }
}

// Anything else with a leading '-' is an error, whatever else is given; the
// first one is named.
TEST(UninstallerArguments, UnknownOptionsWinOverEverything) {
    // Matching is exact in case and length, so "-batc", "-batchx" and "-batch=1" all fail.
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
        // An error does not undo what was recognised: {"-batch", "-x"} still reports batch 1 next
        // to BadOption.
        EXPECT_EQ(uninstaller.getBatch(), c.batch) << label(c.args);
        EXPECT_EQ(uninstaller.getAction(), c.action) << label(c.args);
        EXPECT_EQ(uninstaller.getUnknownOption(), c.unknown) << label(c.args);
    }
}

// --report=FILE takes its file after '=' (the last one given) and needs an
// unattended run or a dry run; without a file it is an error whatever else
// is given. Help and version ignore a report.
TEST(UninstallerArguments, ReportOption) {
    // The file name starts after the first '=', so "--report==x" names "=x". An empty name counts
    // as no file, and the following word is never taken instead: {"--report", "r.json"} is an
    // error. The path is kept even when the action is BadOption only for want of -batch or
    // --dry-run.
    const struct {
        std::vector<const char*> args;
        Action action;
        const char* report;  // null: none
    } cases[] = {
        {{"-batch", "--report=r.json"}, Action::Uninstall, "r.json"},
        {{"--report=-", "--dry-run"}, Action::DryRun, "-"},
        {{"-batch", "--report=a", "--report=b"}, Action::Uninstall, "b"},
        {{"-batch", "--report==x"}, Action::Uninstall, "=x"},
        {{"--help", "--report=r.json"}, Action::Help, "r.json"},
        {{"-batch", "--", "--report"}, Action::Uninstall, nullptr},
        {{"--report=r.json"}, Action::BadOption, "r.json"},
        {{"-batch", "--report"}, Action::BadOption, nullptr},
        {{"-batch", "--report="}, Action::BadOption, nullptr},
        {{"--version", "--report"}, Action::BadOption, nullptr},
        {{"-batch", "--reports=r.json"}, Action::BadOption, nullptr},
        {{"-batch", "--report", "r.json"}, Action::BadOption, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = {"uninstall"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Uninstaller uninstaller(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(uninstaller.getAction(), c.action) << label(c.args);
        // Null stands for no report path at all, so it is tested apart and never compared as a
        // string.
        if (c.report == nullptr) {
            EXPECT_FALSE(uninstaller.getReportPath()) << label(c.args);
        } else {
            EXPECT_EQ(uninstaller.getReportPath(), c.report) << label(c.args);
        }
    }
}

TEST(UninstallerArguments, NeverLooksAtTheProgramName) {
    // The option word sits in the slot of the program name, so it must have no effect.
    const char* argv[] = {"-batch"};
    Uninstaller uninstaller(1, argv);
    EXPECT_EQ(uninstaller.getBatch(), 0);

    // A count of 0 is accepted although the array holds a word: nothing is read and the defaults
    // remain.
    Uninstaller empty(0, argv);
    EXPECT_EQ(empty.getBatch(), 0);
    EXPECT_EQ(empty.getAction(), Action::Uninstall);
}

}  // namespace
}  // namespace uninstall
