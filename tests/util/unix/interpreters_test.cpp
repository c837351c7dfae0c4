// SPDX-License-Identifier: MIT
#include "util/unix/interpreters.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace uninstall {
namespace {

// Which program files are interpreters, and of which row.
TEST(Interpreters, ProgramNames) {
    const struct {
        const char* file;
        const char* row;  // null: no interpreter
    } cases[] = {
        {"python3", "python"},
        {"python3.11", "python"},
        {"python2.7", "python"},
        {"pypy3", "python"},
        {"perl", "perl"},
        {"perl5.36.0", "perl"},
        {"ruby3.1", "ruby"},
        {"node", "node"},
        {"nodejs", "node"},
        {"php8.2", "php"},
        {"lua5.4", "lua"},
        {"luajit", "lua"},
        {"R", "R"},
        {"Rscript", "Rscript"},
        {"java", "java"},
        {"sqlite3", "sqlite3"},
        {"sh", "sh"},
        {"bash", "sh"},
        {"dash", "sh"},
        {"zsh", "sh"},
        {"ksh93", "sh"},
        {"ld.so", "ld.so"},
        {"ld-linux-x86-64.so.2", "ld.so"},
        {"ld-linux.so.2", "ld.so"},
        {"ld-linux-aarch64.so.1", "ld.so"},
        {"ld64.so.2", "ld.so"},
        {"ld-musl-x86_64.so.1", "ld.so"},
        {"tail", nullptr},
        {"sleep", nullptr},
        {"less", nullptr},
        {"vim", nullptr},
        {"pythonista", nullptr},
        {"python3-config", nullptr},
        {"ld-linux-x86-64.so.2x", nullptr},
        {"libc.so.6", nullptr},
        {"javac", nullptr},
    };
    for (const auto& c : cases) {
        const InterpreterRules* rules = interpreterNamed(c.file);
        if (c.row == nullptr) {
            EXPECT_EQ(rules, nullptr) << c.file;
        } else {
            ASSERT_NE(rules, nullptr) << c.file;
            EXPECT_EQ(interpreterName(*rules), c.row) << c.file;
        }
    }
}

// One row per option rule: the command line, and the files it names as code.
TEST(Interpreters, OptionRules) {
    using S = CodeUse;
    const struct {
        std::vector<std::string_view> line;
        std::vector<NamedCode> code;
    } cases[] = {
        // Shells: flags cluster, -o/-O take a value, +o too, -c and -s run no file.
        {{"sh", "app.sh", "x"}, {{"app.sh", S::Script}}},
        {{"bash", "-ex", "app.sh"}, {{"app.sh", S::Script}}},
        {{"bash", "-o", "pipefail", "app.sh"}, {{"app.sh", S::Script}}},
        {{"bash", "+o", "posix", "app.sh"}, {{"app.sh", S::Script}}},
        {{"bash", "-eo", "pipefail", "app.sh"}, {{"app.sh", S::Script}}},
        {{"bash", "-O", "extglob", "app.sh"}, {{"app.sh", S::Script}}},
        {{"bash", "--rcfile", "rc", "app.sh"}, {{"app.sh", S::Script}}},
        {{"bash", "--norc", "app.sh"}, {{"app.sh", S::Script}}},
        {{"sh", "-c", "tail -F /opt/p/README", "sh"}, {}},
        {{"sh", "-ec", "cmd", "app.sh"}, {}},
        {{"sh", "-s", "app.sh"}, {}},
        {{"sh", "--", "-app.sh"}, {{"-app.sh", S::Script}}},
        {{"sh", "-", "app.sh"}, {{"app.sh", S::Script}}},
        // Python: -W, -X (and -Q) take a value, attached or not; -c, -m and
        // "-" run no file.
        {{"python3", "app.py"}, {{"app.py", S::Script}}},
        {{"python3", "-W", "ignore", "app.py"}, {{"app.py", S::Script}}},
        {{"python3", "-Wignore", "app.py"}, {{"app.py", S::Script}}},
        {{"python3", "-X", "utf8", "app.py"}, {{"app.py", S::Script}}},
        {{"python3", "-uX", "dev", "app.py"}, {{"app.py", S::Script}}},
        {{"python3", "-OO", "-B", "-u", "app.py", "-c"}, {{"app.py", S::Script}}},
        {{"python3", "--check-hash-based-pycs", "never", "app.py"}, {{"app.py", S::Script}}},
        {{"python3", "-c", "open('/opt/p/app.py')", "/opt/p/app.py"}, {}},
        {{"python3", "-Ic", "code", "app.py"}, {}},
        {{"python3", "-m", "http.server", "app.py"}, {}},
        {{"python3", "-", "app.py"}, {}},
        {{"python3", "--", "-app.py"}, {{"-app.py", S::Script}}},
        {{"python3"}, {}},
        // Perl: -e/-E run no file, -I takes a value, -M/-x/-i/-0/-l only an
        // attached one.
        {{"perl", "app.pl"}, {{"app.pl", S::Script}}},
        {{"perl", "-I", "lib", "app.pl"}, {{"app.pl", S::Script}}},
        {{"perl", "-Ilib", "-MData::Dumper", "-w", "app.pl"}, {{"app.pl", S::Script}}},
        {{"perl", "-i.bak", "-pe", "s/a/b/", "file"}, {}},
        {{"perl", "-lne", "print", "file"}, {}},
        {{"perl", "-0777", "app.pl"}, {{"app.pl", S::Script}}},
        {{"perl", "-l0w", "app.pl"}, {{"app.pl", S::Script}}},
        {{"perl", "-e", "code", "app.pl"}, {}},
        {{"perl", "-E", "say 1"}, {}},
        // Ruby: -I, -r, -C, -E take a value; -e runs no file.
        {{"ruby", "-I", "lib", "-r", "json", "app.rb"}, {{"app.rb", S::Script}}},
        {{"ruby", "-w", "--encoding", "UTF-8", "app.rb"}, {{"app.rb", S::Script}}},
        {{"ruby", "--disable=gems", "app.rb"}, {{"app.rb", S::Script}}},
        {{"ruby", "-e", "puts 1", "app.rb"}, {}},
        // Node: --require/-r/--import run a file too; -e/-p run no file;
        // --name=value is one argument; "--" ends the options.
        {{"node", "app.js"}, {{"app.js", S::Script}}},
        {{"node", "--require", "x.js", "app.js"}, {{"x.js", S::Script}, {"app.js", S::Script}}},
        {{"node", "-r", "x.js", "app.js"}, {{"x.js", S::Script}, {"app.js", S::Script}}},
        {{"node", "--require=x.js", "app.js"}, {{"x.js", S::Script}, {"app.js", S::Script}}},
        {{"node", "--import", "y.mjs", "app.mjs"}, {{"y.mjs", S::Script}, {"app.mjs", S::Script}}},
        {{"node", "--max-old-space-size=4096", "app.js"}, {{"app.js", S::Script}}},
        {{"node", "--title", "server", "app.js"}, {{"app.js", S::Script}}},
        {{"node", "--inspect", "--", "app.js"}, {{"app.js", S::Script}}},
        {{"node", "-e", "require('/opt/p/app.js')"}, {}},
        {{"node", "--eval=code", "app.js"}, {}},
        {{"node", "-p", "1", "app.js"}, {}},
        // PHP: -f names the program, -r runs no file, -d and -c take values.
        {{"php", "app.php"}, {{"app.php", S::Script}}},
        {{"php", "-d", "memory_limit=1G", "-c", "php.ini", "app.php"}, {{"app.php", S::Script}}},
        {{"php", "-dmemory_limit=1G", "app.php"}, {{"app.php", S::Script}}},
        {{"php", "-f", "app.php", "--", "x"}, {{"app.php", S::Script}}},
        {{"php", "-S", "localhost:8000", "router.php"}, {{"router.php", S::Script}}},
        {{"php", "-r", "echo 1;", "app.php"}, {}},
        // Lua: -e and -l take a value and go on to the script.
        {{"lua5.4", "-e", "x=1", "-l", "mod", "app.lua"}, {{"app.lua", S::Script}}},
        {{"lua", "-", "app.lua"}, {}},
        // R as Rscript starts it, and Rscript itself.
        {{"R", "--no-echo", "--no-restore", "--file=app.R", "--args", "x.R"},
         {{"app.R", S::Script}}},
        {{"R", "-f", "app.R"}, {{"app.R", S::Script}}},
        {{"R", "--no-save"}, {}},
        {{"Rscript", "--vanilla", "app.R"}, {{"app.R", S::Script}}},
        {{"Rscript", "-e", "1", "app.R"}, {}},
        // Java: class paths of several entries, "dir/*", -jar, agents, a
        // source file; a main class, a module and the arguments after them
        // name no file.
        {{"java", "-jar", "app.jar", "x.jar"}, {{"app.jar", S::Script}}},
        {{"java", "-cp", "lib/a.jar:lib/b.jar", "Main", "c.jar"},
         {{"lib/a.jar", S::ClassPath}, {"lib/b.jar", S::ClassPath}}},
        {{"java", "-classpath", "lib/*", "Main"}, {{"lib/*", S::ClassPath}}},
        {{"java", "--class-path", "a.jar::b.jar", "Main"},
         {{"a.jar", S::ClassPath}, {"b.jar", S::ClassPath}}},
        {{"java", "--class-path=a.jar", "Main"}, {{"a.jar", S::ClassPath}}},
        {{"java", "-Xmx1g", "-Dx=y", "-ea", "-da", "-cp", "a.jar", "Main"},
         {{"a.jar", S::ClassPath}}},
        {{"java", "-javaagent:agent.jar=opts", "-jar", "app.jar"},
         {{"agent.jar", S::Script}, {"app.jar", S::Script}}},
        {{"java", "-p", "mods", "-m", "app/app.Main"}, {{"mods", S::ClassPath}}},
        {{"java", "--add-opens", "java.base/java.lang=ALL-UNNAMED", "-jar", "app.jar"},
         {{"app.jar", S::Script}}},
        {{"java", "--source", "17", "App.java"}, {{"App.java", S::Script}}},
        {{"java", "Main", "-jar", "x.jar"}, {}},
        // sqlite3: -init runs a file of SQL; -cmd takes a value; the
        // database is no code and options may follow it.
        {{"sqlite3", "-cmd", ".timeout 2000", "data.db"}, {}},
        {{"sqlite3", "data.db", "-init", "setup.sql"}, {{"setup.sql", S::Script}}},
        {{"sqlite3", "--init", "setup.sql", "data.db"}, {{"setup.sql", S::Script}}},
        {{"sqlite3", "-lookaside", "100", "500", "-init", "s.sql"}, {{"s.sql", S::Script}}},
        // The dynamic loader: its options take values; the program follows.
        {{"ld.so", "prog", "600"}, {{"prog", S::Program}}},
        {{"ld-linux-x86-64.so.2", "--library-path", "lib", "bin/prog", "600"},
         {{"bin/prog", S::Program}}},
        {{"ld-linux-x86-64.so.2", "--preload", "lib/x.so", "bin/prog"}, {{"bin/prog", S::Program}}},
        {{"ld.so", "--argv0", "name", "--inhibit-cache", "--audit", "a.so", "prog"},
         {{"prog", S::Program}}},
        {{"ld.so", "--glibc-hwcaps-prefix", "p", "--glibc-hwcaps-mask", "m", "prog"},
         {{"prog", S::Program}}},
        {{"ld.so", "--help", "prog"}, {}},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (std::string_view word : c.line) {
            shown += std::string(word) + ' ';
        }
        std::string_view file = c.line[0];
        const InterpreterRules* rules = interpreterNamed(file.substr(file.rfind('/') + 1));
        ASSERT_NE(rules, nullptr) << shown;
        EXPECT_EQ(namedCode(*rules, c.line), c.code) << shown;
    }
}

TEST(Interpreters, ClassPathEntries) {
    EXPECT_EQ(classPathEntries("a.jar:lib/*::b"),
              (std::vector<std::string_view>{"a.jar", "lib/*", "b"}));
    EXPECT_TRUE(classPathEntries("").empty());
    EXPECT_TRUE(classPathEntries(":").empty());
}

}  // namespace
}  // namespace uninstall
