// SPDX-License-Identifier: MIT
// Interpreters and the files their command lines name as code to run.
// Past 500 lines for its table (the rules of a dozen interpreters, one block
// each, most of the first 300 lines) and the one reader of command lines that
// applies them: splitting the two would part each rule from its reading.
#include "util/unix/interpreters.h"

#include <algorithm>
#include <array>
#include <optional>

namespace uninstall {

namespace {

// What an option takes after its name.
enum class Arg {
    None,      // nothing
    // Where nothing is attached, apply() consumes the following argument, so that a value is not
    // mistaken for the script: in "bash -o pipefail run.sh" the script is run.sh.
    Next,      // a value: attached ("-Wignore", "--opt=value") or the next argument
    // The following argument is left alone: in "perl -i app.pl" app.pl is the script, not the
    // value of -i.
    Attached,  // only an attached value, possibly empty ("-i.bak", "-MData::Dumper")
    // cluster() steps over the digits and goes on with the letters behind them, so "-0777e" still
    // reaches -e.
    Digits,    // only attached digits, possibly none ("-0777", "-0x1F", "-l")
    Two,       // the next two arguments
};

// What an option means for the code the process runs.
enum class Effect {
    Ignore,      // nothing
    // Ends the reading but keeps what was found before: "node -r ./hook.js -e code" still names
    // ./hook.js.
    NoCode,      // the code comes from elsewhere (-c, -e, -m, stdin): no file named after it runs
    // Reading goes on afterwards, since the program itself may still follow.
    Code,        // its value is a file of code run besides the program
    CodeLast,    // its value is the program; what follows are its arguments
    ClassPath,   // its value is a class path
    EndOptions,  // the next argument is the first operand
    // apply() treats this like NoCode; the two differ only in what they say about the option.
    Stop,        // what follows are the program's arguments, none of them code
};

struct Option {
    // Spelled with its dashes or its plus sign, since findOption() compares whole names. A name
    // ending in ':' marks an option whose value follows the colon directly.
    std::string_view name;
    Arg arg;
    Effect effect;
};

// What the first argument that is no option is.
enum class Operand {
    Script,   // the script to run; the rest are its arguments
    Program,  // the program the loader runs; the rest are its arguments
    Stop,     // no file of code (a class name); the rest are arguments
    // In "sqlite3 data.db -init setup.sql" the database is passed over and setup.sql is still
    // found.
    Skip,     // no file of code (a database); options may follow
};

// How a program file is named.
enum class Naming {
    Exact,      // one of the names
    Versioned,  // one of the names, followed by digits and dots: python3.11
    Loader,     // the dynamic loader: ld.so, ld-linux*.so*, ld64.so*, ld-musl-*.so*
};

}  // namespace

// One row of the table. The spans only view the constant arrays below, so a row owns none of its
// names or options, and those arrays must live as long as the row does. The flags say how step()
// takes an argument apart; they default to off, so a row states just what is special about its
// interpreter.
struct InterpreterRules {
    std::string_view name;
    // Not consulted under Naming::Loader, where loaderName() decides alone.
    std::span<const std::string_view> programNames;
    Naming naming;
    // Needs to list just the options that matter here. An option that takes its value from the
    // next argument does matter, even if its effect is Ignore: left out, it would count as a plain
    // flag and its value would be read as an operand, perhaps as the script.
    std::span<const Option> options;
    Operand operand;
    bool clustered = false;       // single letters combine: -uW ignore, -ex
    bool plusOptions = false;     // shells: +o name, +x
    bool singleDashLong = false;  // "--name" means "-name" (sqlite3)
    // A single letter's value may be attached without clustering: -dname=1.
    bool attachedLetters = false;
    // An operand with this ending is a source file run as a script (java).
    std::string_view sourceSuffix = {};
};

namespace {

using Names = std::string_view;

constexpr std::array<Names, 11> kShellNames = {"sh",   "bash", "dash", "zsh",  "ksh", "ksh93",
                                               "mksh", "lksh", "ash",  "posh", "yash"};
// -c needs no value here: it ends the reading at once, so the command string behind it is never
// looked at. -o and +o are listed because their value is a separate word that would otherwise pass
// for the script. A lone "-" ends the options for a shell, whereas python, perl, ruby, node and
// lua read standard input on it.
constexpr std::array kShellOptions = {
    Option{"-c", Arg::None, Effect::NoCode},       Option{"-s", Arg::None, Effect::NoCode},
    Option{"-o", Arg::Next, Effect::Ignore},       Option{"+o", Arg::Next, Effect::Ignore},
    Option{"-O", Arg::Next, Effect::Ignore},       Option{"+O", Arg::Next, Effect::Ignore},
    Option{"--rcfile", Arg::Next, Effect::Ignore}, Option{"--init-file", Arg::Next, Effect::Ignore},
    Option{"-", Arg::None, Effect::EndOptions},    Option{"--", Arg::None, Effect::EndOptions},
};

constexpr std::array<Names, 3> kPythonNames = {"python", "pypy", "pypy3"};
// The value of -m is a module name, not a path, so it ends the reading without naming a file. The
// arguments behind -c or -m belong to that code and must not be taken for a script.
constexpr std::array kPythonOptions = {
    Option{"-c", Arg::Next, Effect::NoCode},
    Option{"-m", Arg::Next, Effect::NoCode},
    Option{"-W", Arg::Next, Effect::Ignore},
    Option{"-X", Arg::Next, Effect::Ignore},
    Option{"-Q", Arg::Next, Effect::Ignore},
    Option{"--check-hash-based-pycs", Arg::Next, Effect::Ignore},
    Option{"-", Arg::None, Effect::NoCode},
    Option{"--", Arg::None, Effect::EndOptions},
};

constexpr std::array<Names, 1> kPerlNames = {"perl"};
// Most letters here take only an attached value, so the argument after them stays free to be the
// script. -e, -E and -I also accept their value as a separate argument.
constexpr std::array kPerlOptions = {
    Option{"-e", Arg::Next, Effect::NoCode},     Option{"-E", Arg::Next, Effect::NoCode},
    Option{"-I", Arg::Next, Effect::Ignore},     Option{"-M", Arg::Attached, Effect::Ignore},
    Option{"-m", Arg::Attached, Effect::Ignore}, Option{"-x", Arg::Attached, Effect::Ignore},
    Option{"-0", Arg::Digits, Effect::Ignore},   Option{"-C", Arg::Attached, Effect::Ignore},
    Option{"-d", Arg::Attached, Effect::Ignore}, Option{"-D", Arg::Attached, Effect::Ignore},
    Option{"-F", Arg::Attached, Effect::Ignore}, Option{"-i", Arg::Attached, Effect::Ignore},
    Option{"-l", Arg::Digits, Effect::Ignore},   Option{"-V", Arg::Attached, Effect::Ignore},
    Option{"-", Arg::None, Effect::NoCode},      Option{"--", Arg::None, Effect::EndOptions},
};

constexpr std::array<Names, 1> kRubyNames = {"ruby"};
// -r names a library, which ruby looks up itself, and is passed over; its value still has to be
// consumed so that "ruby -r json app.rb" yields app.rb.
constexpr std::array kRubyOptions = {
    Option{"-e", Arg::Next, Effect::NoCode},
    Option{"-I", Arg::Next, Effect::Ignore},
    Option{"-r", Arg::Next, Effect::Ignore},
    Option{"-C", Arg::Next, Effect::Ignore},
    Option{"-E", Arg::Next, Effect::Ignore},
    Option{"-F", Arg::Attached, Effect::Ignore},
    Option{"-0", Arg::Attached, Effect::Ignore},
    Option{"-T", Arg::Attached, Effect::Ignore},
    Option{"-W", Arg::Attached, Effect::Ignore},
    Option{"-x", Arg::Attached, Effect::Ignore},
    Option{"-K", Arg::Attached, Effect::Ignore},
    Option{"--encoding", Arg::Next, Effect::Ignore},
    Option{"--external-encoding", Arg::Next, Effect::Ignore},
    Option{"--internal-encoding", Arg::Next, Effect::Ignore},
    Option{"--enable", Arg::Next, Effect::Ignore},
    Option{"--disable", Arg::Next, Effect::Ignore},
    Option{"--dump", Arg::Next, Effect::Ignore},
    Option{"-", Arg::None, Effect::NoCode},
    Option{"--", Arg::None, Effect::EndOptions},
};

constexpr std::array<Names, 2> kNodeNames = {"node", "nodejs"};
// Preloaded modules run besides the script, so "node -r ./hook.js app.js" yields both files,
// ./hook.js first. The value is reported as spelled, even where it is a bare module name.
constexpr std::array kNodeOptions = {
    Option{"-e", Arg::Next, Effect::NoCode},
    Option{"--eval", Arg::Next, Effect::NoCode},
    Option{"-p", Arg::Next, Effect::NoCode},
    Option{"--print", Arg::Next, Effect::NoCode},
    Option{"-r", Arg::Next, Effect::Code},
    Option{"--require", Arg::Next, Effect::Code},
    Option{"--import", Arg::Next, Effect::Code},
    Option{"--loader", Arg::Next, Effect::Ignore},
    Option{"--experimental-loader", Arg::Next, Effect::Ignore},
    Option{"-C", Arg::Next, Effect::Ignore},
    Option{"--conditions", Arg::Next, Effect::Ignore},
    Option{"--input-type", Arg::Next, Effect::Ignore},
    Option{"--title", Arg::Next, Effect::Ignore},
    Option{"--env-file", Arg::Next, Effect::Ignore},
    Option{"--inspect-port", Arg::Next, Effect::Ignore},
    Option{"-", Arg::None, Effect::NoCode},
    Option{"--", Arg::None, Effect::EndOptions},
};

constexpr std::array<Names, 1> kPhpNames = {"php"};
// The letters differ from the other interpreters: -c takes a configuration path and -r takes code.
// After -f the rest are the script's own arguments, while reading goes on after -F.
constexpr std::array kPhpOptions = {
    Option{"-f", Arg::Next, Effect::CodeLast},   Option{"-F", Arg::Next, Effect::Code},
    Option{"-r", Arg::Next, Effect::NoCode},     Option{"-B", Arg::Next, Effect::Ignore},
    Option{"-R", Arg::Next, Effect::Ignore},     Option{"-E", Arg::Next, Effect::Ignore},
    Option{"-c", Arg::Next, Effect::Ignore},     Option{"-d", Arg::Next, Effect::Ignore},
    Option{"-z", Arg::Next, Effect::Ignore},     Option{"-S", Arg::Next, Effect::Ignore},
    Option{"-t", Arg::Next, Effect::Ignore},     Option{"-a", Arg::None, Effect::NoCode},
    Option{"--", Arg::None, Effect::EndOptions},
};

constexpr std::array<Names, 2> kLuaNames = {"lua", "luajit"};
// -e does not end the reading, because lua runs the script after the given code: "lua -e x=1
// app.lua" yields app.lua.
constexpr std::array kLuaOptions = {
    Option{"-e", Arg::Next, Effect::Ignore},     Option{"-l", Arg::Next, Effect::Ignore},
    Option{"-j", Arg::Next, Effect::Ignore},     Option{"-O", Arg::Attached, Effect::Ignore},
    Option{"-b", Arg::None, Effect::NoCode},     Option{"-", Arg::None, Effect::NoCode},
    Option{"--", Arg::None, Effect::EndOptions},
};

// R itself, as Rscript starts it: R --no-echo --no-restore --file=app.R.
constexpr std::array<Names, 1> kRNames = {"R"};
// "--file=app.R" is split at the '=' by step(). What follows --args is for the script, so a later
// --file there must not count.
constexpr std::array kROptions = {
    Option{"--file", Arg::Next, Effect::Code},
    Option{"-f", Arg::Next, Effect::Code},
    Option{"-e", Arg::Next, Effect::Ignore},
    Option{"--args", Arg::None, Effect::Stop},
};

constexpr std::array<Names, 1> kRscriptNames = {"Rscript"};
// Options such as --vanilla need no entry: they start with "--", carry no separate value and are
// passed over by step().
constexpr std::array kRscriptOptions = {
    Option{"-e", Arg::Next, Effect::NoCode},
    Option{"--", Arg::None, Effect::EndOptions},
};

constexpr std::array<Names, 1> kJavaNames = {"java"};
// Module paths share the ClassPath effect because they too are lists split at ':'. -m and its like
// end the reading, yet the path entries found before them stay in the result. In "java -cp
// a.jar:b.jar Main" the result is a.jar and b.jar, and Main ends the reading as a class name.
constexpr std::array kJavaOptions = {
    Option{"-cp", Arg::Next, Effect::ClassPath},
    Option{"-classpath", Arg::Next, Effect::ClassPath},
    Option{"--class-path", Arg::Next, Effect::ClassPath},
    Option{"-p", Arg::Next, Effect::ClassPath},
    Option{"--module-path", Arg::Next, Effect::ClassPath},
    Option{"--upgrade-module-path", Arg::Next, Effect::ClassPath},
    Option{"-jar", Arg::Next, Effect::CodeLast},
    Option{"-javaagent:", Arg::Attached, Effect::Code},
    Option{"-m", Arg::Next, Effect::NoCode},
    Option{"--module", Arg::Next, Effect::NoCode},
    Option{"-d", Arg::Next, Effect::NoCode},
    Option{"--describe-module", Arg::Next, Effect::NoCode},
    Option{"--add-modules", Arg::Next, Effect::Ignore},
    Option{"--add-opens", Arg::Next, Effect::Ignore},
    Option{"--add-exports", Arg::Next, Effect::Ignore},
    Option{"--add-reads", Arg::Next, Effect::Ignore},
    Option{"--limit-modules", Arg::Next, Effect::Ignore},
    Option{"--patch-module", Arg::Next, Effect::Ignore},
    Option{"--enable-native-access", Arg::Next, Effect::Ignore},
    Option{"--source", Arg::Next, Effect::Ignore},
};

constexpr std::array<Names, 1> kSqliteNames = {"sqlite3"};
// Spelled with one dash; step() brings "--init" to this form. -lookaside and -pagecache are
// followed by two numbers, and both must be skipped.
constexpr std::array kSqliteOptions = {
    Option{"-init", Arg::Next, Effect::Code},        Option{"-cmd", Arg::Next, Effect::Ignore},
    Option{"-separator", Arg::Next, Effect::Ignore}, Option{"-newline", Arg::Next, Effect::Ignore},
    Option{"-nullvalue", Arg::Next, Effect::Ignore}, Option{"-mmap", Arg::Next, Effect::Ignore},
    Option{"-heap", Arg::Next, Effect::Ignore},      Option{"-maxsize", Arg::Next, Effect::Ignore},
    Option{"-vfs", Arg::Next, Effect::Ignore},       Option{"-escape", Arg::Next, Effect::Ignore},
    Option{"-lookaside", Arg::Two, Effect::Ignore},  Option{"-pagecache", Arg::Two, Effect::Ignore},
    Option{"-A", Arg::None, Effect::Stop},
};

constexpr std::array<Names, 1> kLoaderNames = {"ld.so"};
// The loader's own options come before the program, so their values must be consumed to find it:
// "ld.so --library-path /opt/lib ./app" yields ./app. Libraries named by --preload or --audit are
// not reported. The options that only print something run no program.
constexpr std::array kLoaderOptions = {
    Option{"--library-path", Arg::Next, Effect::Ignore},
    Option{"--inhibit-rpath", Arg::Next, Effect::Ignore},
    Option{"--audit", Arg::Next, Effect::Ignore},
    Option{"--preload", Arg::Next, Effect::Ignore},
    Option{"--argv0", Arg::Next, Effect::Ignore},
    Option{"--glibc-hwcaps-prefix", Arg::Next, Effect::Ignore},
    Option{"--glibc-hwcaps-mask", Arg::Next, Effect::Ignore},
    Option{"--help", Arg::None, Effect::NoCode},
    Option{"--version", Arg::None, Effect::NoCode},
    Option{"--list-tunables", Arg::None, Effect::NoCode},
    Option{"--list-diagnostics", Arg::None, Effect::NoCode},
};

// interpreterNamed() takes the first row that matches and hands out a pointer into this array,
// which lives as long as the program. Designated initializers have to follow the order of the
// fields in InterpreterRules.
const std::array kRules = {
    InterpreterRules{.name = "sh",
                     .programNames = kShellNames,
                     .naming = Naming::Exact,
                     .options = kShellOptions,
                     .operand = Operand::Script,
                     .clustered = true,
                     .plusOptions = true},
    InterpreterRules{.name = "python",
                     .programNames = kPythonNames,
                     .naming = Naming::Versioned,
                     .options = kPythonOptions,
                     .operand = Operand::Script,
                     .clustered = true},
    InterpreterRules{.name = "perl",
                     .programNames = kPerlNames,
                     .naming = Naming::Versioned,
                     .options = kPerlOptions,
                     .operand = Operand::Script,
                     .clustered = true},
    InterpreterRules{.name = "ruby",
                     .programNames = kRubyNames,
                     .naming = Naming::Versioned,
                     .options = kRubyOptions,
                     .operand = Operand::Script,
                     .clustered = true},
    InterpreterRules{.name = "node",
                     .programNames = kNodeNames,
                     .naming = Naming::Exact,
                     .options = kNodeOptions,
                     .operand = Operand::Script},
    InterpreterRules{.name = "php",
                     .programNames = kPhpNames,
                     .naming = Naming::Versioned,
                     .options = kPhpOptions,
                     .operand = Operand::Script,
                     .attachedLetters = true},
    InterpreterRules{.name = "lua",
                     .programNames = kLuaNames,
                     .naming = Naming::Versioned,
                     .options = kLuaOptions,
                     .operand = Operand::Script,
                     .attachedLetters = true},
    InterpreterRules{.name = "R",
                     .programNames = kRNames,
                     .naming = Naming::Exact,
                     .options = kROptions,
                     .operand = Operand::Skip},
    InterpreterRules{.name = "Rscript",
                     .programNames = kRscriptNames,
                     .naming = Naming::Exact,
                     .options = kRscriptOptions,
                     .operand = Operand::Script},
    InterpreterRules{.name = "java",
                     .programNames = kJavaNames,
                     .naming = Naming::Exact,
                     .options = kJavaOptions,
                     .operand = Operand::Stop,
                     .sourceSuffix = ".java"},
    InterpreterRules{.name = "sqlite3",
                     .programNames = kSqliteNames,
                     .naming = Naming::Exact,
                     .options = kSqliteOptions,
                     .operand = Operand::Skip,
                     .singleDashLong = true},
    InterpreterRules{.name = "ld.so",
                     .programNames = kLoaderNames,
                     .naming = Naming::Loader,
                     .options = kLoaderOptions,
                     .operand = Operand::Program},
};

// True for an empty tail as well, which is what lets a loader name end right at ".so".
bool versionTail(std::string_view tail) {
    return std::all_of(tail.begin(), tail.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// ld.so, ld-linux.so.2, ld-linux-x86-64.so.2, ld-linux-aarch64.so.1,
// ld64.so.2, ld-musl-x86_64.so.1.
bool loaderName(std::string_view name) {
    // Needs a test of its own: its stem would be "ld", which the check at the end does not accept.
    if (name == "ld.so") {
        return true;
    }
    // For "ld-linux-x86-64.so.2" the stem is "ld-linux-x86-64" and the tail ".2". Something like
    // "ld-linux.so.2.old" is refused, because its tail holds letters.
    const std::size_t so = name.find(".so");
    if (so == std::string_view::npos || !versionTail(name.substr(so + 3))) {
        return false;
    }
    const std::string_view stem = name.substr(0, so);
    return stem == "ld64" || stem.starts_with("ld-linux") || stem.starts_with("ld-musl-");
}

bool matchesName(const InterpreterRules& rules, std::string_view name) {
    if (rules.naming == Naming::Loader) {
        return loaderName(name);
    }
    return std::any_of(rules.programNames.begin(), rules.programNames.end(), [&](Names known) {
        if (name == known) {
            return true;
        }
        // "perl5.36.0" leaves the tail "5.36.0" and matches; "python3-config" leaves "3-config"
        // and does not, so helper programs that share the prefix are kept out.
        return rules.naming == Naming::Versioned && name.starts_with(known) &&
               versionTail(name.substr(known.size()));
    });
}

// Compares whole names and case matters, as -e and -E may be different options. The pointer leads
// into the static option arrays; null means the option is not in the table, which callers take as
// having no effect.
const Option* findOption(const InterpreterRules& rules, std::string_view name) {
    const auto found = std::find_if(rules.options.begin(), rules.options.end(),
                                    [&](const Option& option) { return option.name == name; });
    return found == rules.options.end() ? nullptr : &*found;
}

// Reads one command line under one interpreter's rules.
class CommandLine {
  public:
    // Keeps a reference to the rules and a view of the arguments, so both must outlive the object.
    CommandLine(const InterpreterRules& rules, std::span<const std::string_view> arguments)
        : rules(rules), arguments(arguments) {}

    // Starts at 1 to leave out the program's own name; an empty command line therefore gives an
    // empty result. The index moves on before step() runs, so that apply() finds the value of an
    // option at `next`. The result is moved out, so an object serves for one reading.
    std::vector<NamedCode> read() {
        for (next = 1; next < arguments.size();) {
            if (!step(arguments[next++])) {
                break;
            }
        }
        return std::move(found);
    }

  private:
    // False once nothing after this argument can name code.
    bool step(std::string_view argument) {
        // A lone "-" is no option by this test. It takes effect through the table lookup below, or
        // counts as an operand where the table does not list it.
        const bool option = argument.size() > 1 &&
                            (argument[0] == '-' || (rules.plusOptions && argument[0] == '+'));
        // The whole argument is tried before it is taken apart, so that "-" and "--" are found.
        if (const Option* exact = findOption(rules, argument)) {
            return apply(*exact, std::nullopt);
        }
        if (!option) {
            return operand(argument);
        }
        std::string_view name = argument;
        // "--init" becomes "-init", the spelling the table uses.
        if (rules.singleDashLong && name.starts_with("--")) {
            name.remove_prefix(1);
        }
        // With clustered letters only "--name=value" is split at the '='. In "-Wa=b" the '=' is
        // part of the value, which cluster() takes whole.
        const bool longForm = name.starts_with("--") || !rules.clustered;
        if (const std::size_t equals = name.find('=');
            longForm && equals != std::string_view::npos) {
            // An unknown name falls through, since the '=' may lie inside an attached value: for
            // "-dname=1" the lookup of "-dname" fails and the loop below finds -d.
            if (const Option* named = findOption(rules, name.substr(0, equals))) {
                return apply(*named, name.substr(equals + 1));
            }
        }
        // Makes a difference only when the leading dash was dropped above; otherwise this name has
        // already been looked up.
        if (const Option* exact = findOption(rules, name)) {
            return apply(*exact, std::nullopt);
        }
        if (name.starts_with("--")) {
            return true;  // an option of no consequence here
        }
        if (rules.clustered) {
            return cluster(name);
        }
        // "-dname=value", "-javaagent:agent.jar=options": a name with its
        // value attached.
        for (const Option& prefixed : rules.options) {
            // Options without a value are left out, or a longer word starting with the same letter
            // would be taken for them.
            const bool letter =
                rules.attachedLetters && prefixed.name.size() == 2 && prefixed.arg != Arg::None;
            const bool colon = prefixed.name.ends_with(':');
            // The name must be longer than the prefix, so the value is not empty here.
            if ((letter || colon) && name.size() > prefixed.name.size() &&
                name.starts_with(prefixed.name)) {
                std::string_view value = name.substr(prefixed.name.size());
                if (colon) {
                    // Only the part before the '=' is the file; without one, find() returns npos
                    // and substr() keeps the whole value.
                    value = value.substr(0, value.find('='));
                }
                return apply(prefixed, value);
            }
        }
        return true;
    }

    // "-uWignore", "-ex", "-eo pipefail": single letters, the first that
    // takes a value taking the rest (or the next argument).
    bool cluster(std::string_view letters) {
        // Index 0 holds the sign, '-' or '+', which is put before each letter to look it up, so
        // "+eo" tries "+e" and then "+o". For "-uWignore", -u is unknown and passed over, then -W
        // takes "ignore" and the loop ends.
        for (std::size_t i = 1; i < letters.size(); ++i) {
            const char name[] = {letters[0], letters[i]};
            // The array has no terminating null, so the length must be given.
            const Option* option = findOption(rules, std::string_view(name, sizeof name));
            if (option == nullptr) {
                continue;
            }
            // A flag without a value lets the letters after it count too, unless its effect ends
            // the reading, as -c does in the shell's "-ec".
            if (option->arg == Arg::None) {
                if (!apply(*option, std::nullopt)) {
                    return false;
                }
                continue;
            }
            // The option's effect is not applied on this path, so an option with Arg::Digits has
            // to be one that is ignored.
            if (option->arg == Arg::Digits) {
                // Its number, then more letters: -0777, -l0, -0x1F.
                bool hex = false;
                while (i + 1 < letters.size()) {
                    const char c = letters[i + 1];
                    const bool digit = c >= '0' && c <= '9';
                    const bool hexDigit = hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
                    // The first x switches to hexadecimal: in "-0x1F" it makes F count as a digit.
                    // A second x ends the number.
                    const bool marker = !hex && (c == 'x' || c == 'X');
                    if (!digit && !hexDigit && !marker) {
                        break;
                    }
                    hex = hex || marker;
                    ++i;
                }
                continue;
            }
            const std::string_view rest = letters.substr(i + 1);
            // An attached-only option gets the rest even when it is empty. An empty value is still
            // a value, so apply() does not reach for the next argument.
            if (option->arg == Arg::Attached || !rest.empty()) {
                return apply(*option, rest);
            }
            return apply(*option, std::nullopt);
        }
        return true;
    }

    // Carries out one option and returns false when reading must end. `value` is what was
    // attached; nullopt means nothing was, and only then is the next argument consumed. An
    // attached empty value, as in "--require=", counts as given.
    bool apply(const Option& option, std::optional<std::string_view> value) {
        if (!value && (option.arg == Arg::Next || option.arg == Arg::Two)) {
            // The command line ends where the value should be, so nothing is left to read.
            if (next >= arguments.size()) {
                return false;
            }
            value = arguments[next++];
            if (option.arg == Arg::Two) {
                // This may move `next` past the end; the checks against the argument count compare
                // by order, not for equality, and so still hold.
                ++next;
            }
        }
        switch (option.effect) {
            case Effect::Ignore:
                return true;
            case Effect::NoCode:
            case Effect::Stop:
                return false;
            case Effect::Code:
            case Effect::CodeLast:
                // A missing or empty value names no file.
                if (value && !value->empty()) {
                    found.push_back(NamedCode{std::string(*value), CodeUse::Script});
                }
                // Code lets the reading go on, CodeLast ends it: after "-jar app.jar" the rest
                // belongs to the program.
                return option.effect == Effect::Code;
            case Effect::ClassPath:
                if (value) {
                    for (std::string_view entry : classPathEntries(*value)) {
                        found.push_back(NamedCode{std::string(entry), CodeUse::ClassPath});
                    }
                }
                return true;
            case Effect::EndOptions:
                // The argument goes straight to operand(), so a script whose name starts with a
                // dash is found after "--". The result of operand() does not matter, as reading
                // ends here either way.
                if (next < arguments.size()) {
                    operand(arguments[next++]);
                }
                return false;
        }
        return false;
    }

    bool operand(std::string_view argument) {
        // Tested before the general rule, because a plain java operand is a class name and would
        // end the reading unnamed: "java Main.java" yields Main.java, "java Main" yields nothing.
        if (!rules.sourceSuffix.empty() && argument.ends_with(rules.sourceSuffix)) {
            found.push_back(NamedCode{std::string(argument), CodeUse::Script});
            return false;
        }
        switch (rules.operand) {
            case Operand::Script:
                found.push_back(NamedCode{std::string(argument), CodeUse::Script});
                return false;
            case Operand::Program:
                found.push_back(NamedCode{std::string(argument), CodeUse::Program});
                return false;
            case Operand::Stop:
                return false;
            case Operand::Skip:
                return true;
        }
        return false;
    }

    const InterpreterRules& rules;
    std::span<const std::string_view> arguments;
    // Index of the first argument not yet read. read() and apply() both advance it, which is how a
    // value is kept from being read again as an argument.
    std::size_t next = 1;
    // In the order the command line names them; ending the reading never removes an entry.
    std::vector<NamedCode> found;
};

}  // namespace

// Expects the last component of the path: with a directory in front the name matches no row.
const InterpreterRules* interpreterNamed(std::string_view name) {
    for (const InterpreterRules& rules : kRules) {
        if (matchesName(rules, name)) {
            return &rules;
        }
    }
    return nullptr;
}

std::string_view interpreterName(const InterpreterRules& rules) {
    return rules.name;
}

// The strings in the result are copies, so it does not depend on `arguments` afterwards.
std::vector<NamedCode> namedCode(const InterpreterRules& rules,
                                 std::span<const std::string_view> arguments) {
    return CommandLine(rules, arguments).read();
}

std::vector<std::string_view> classPathEntries(std::string_view classPath) {
    std::vector<std::string_view> entries;
    while (!classPath.empty()) {
        const std::size_t colon = classPath.find(':');
        // In the last entry `colon` is npos and substr() takes all that is left.
        const std::string_view entry = classPath.substr(0, colon);
        if (!entry.empty()) {
            entries.push_back(entry);
        }
        if (colon == std::string_view::npos) {
            break;
        }
        // Also drops the colon itself. After a trailing ':' nothing remains and the loop ends by
        // its condition.
        classPath.remove_prefix(colon + 1);
    }
    return entries;
}

}  // namespace uninstall
