// SPDX-License-Identifier: MIT
// The uninstaller's command line: the option words, what they ask for, and
// how an argument is named in an error. Reading it never touches the file
// system, so a mistyped option is refused before anything is read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace uninstall {

// What the command line asks for.
enum class Action {
    Uninstall,  // the full sequence
    DryRun,     // --dry-run: list the items and run the checks only
    Verify,     // --verify: compare the installation with its content record
    Help,       // --help: usage text
    Version,    // --version
    BadOption,  // an unknown or misused option: an error, nothing is read
};

// What the command line says.
struct CommandLine {
    int batch = 0;       // -batch: unattended, no question
    bool purge = false;  // --purge: what changed since the installation goes too
    Action action = Action::Uninstall;
    // The first unknown option, as given; empty unless the action is
    // BadOption.
    std::string unknownOption;
    // The FILE of --report=FILE (the last one given), as given.
    std::optional<std::string> reportPath;
    // The message id of a misused --report, 0 for none.
    int reportMisuse = 0;
    // Whether a report is to be written: a FILE given and not misused, and
    // neither --help nor --version asked for.
    bool reportWanted = false;
};

// Options are whole words, compared exactly: "-batch" (unattended),
// "--dry-run", "--purge", "--verify", "--help", "--version", and
// "--report=FILE" with a file name after '=' ("-" for standard output).
// "--help" or "--version" wins over the others, the first of the two if both
// appear; "--verify" wins over "--dry-run", which wins over the plain run.
// Any other argument that begins with '-' (a lone "-" too) is unknown and
// makes the action BadOption whatever else is given, so that a mistyped
// option can never change what is removed; so does "--report" without a
// file name, and "--report=FILE" without "-batch", "--dry-run" or
// "--verify" unless the action is Help or Version. "--" ends the options:
// what follows is ignored, as is every argument without a leading '-'.
// argv[0] is never looked at; `argv` must hold `argc` entries.
CommandLine parseCommandLine(int argc, const char* const* argv);

// An argument as an error names it: decoded leniently, control characters
// shown as '?', so that no escape sequence typed by mistake reaches the
// terminal.
std::wstring shownArgument(std::string_view arg);

}  // namespace uninstall
