// SPDX-License-Identifier: MIT
// Interpreters and the files their command lines name as code to run.
//
// A process whose program is an interpreter (a shell, python, perl, ruby,
// node, php, lua, R, java, sqlite3, the dynamic loader) names on its command
// line the code it runs: a script, a jar, a class path, a program for the
// loader. Which argument that is depends on the interpreter's own option
// rules: `python3 -W ignore app.py` runs app.py, not "ignore"; `node -e code`
// runs no file at all. The rules are a table, one row per interpreter, each
// with the options that take a value, that end option parsing, or that say
// the code comes from elsewhere (-c, -e, -m).
//
// Nothing here looks at a process or a file: the caller decides that the
// process's program is the interpreter, and where the named files lie.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace uninstall {

// What a named file is to the interpreter.
enum class CodeUse {
    Script,     // a script (or a source file) the interpreter runs
    Program,    // a program the dynamic loader loads and runs
    ClassPath,  // an entry of a Java class path: a jar, or "dir/*" (its jars)
};

struct NamedCode {
    std::string path;  // as the command line spells it
    CodeUse use;
    bool operator==(const NamedCode&) const = default;
};

struct InterpreterRules;

// The rules of the interpreter whose program file is called `name` (the
// last component of its path): "python3.11", "perl5.36.0", "node",
// "ld-linux-x86-64.so.2". Null when `name` is no interpreter of the table.
const InterpreterRules* interpreterNamed(std::string_view name);

// The name of the row `rules` belongs to ("python", "ld.so").
std::string_view interpreterName(const InterpreterRules& rules);

// The files `arguments` (the whole command line, the program's name first)
// names as code to run under `rules`, in command-line order. Empty when the
// code comes from elsewhere (-c, -e, standard input) or nothing is named.
std::vector<NamedCode> namedCode(const InterpreterRules& rules,
                                 std::span<const std::string_view> arguments);

// The entries of a class path, split at ':' (empty entries dropped).
std::vector<std::string_view> classPathEntries(std::string_view classPath);

}  // namespace uninstall
