// SPDX-License-Identifier: MIT
#include "util/unix/processtable.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "toolkit.h"
#include "util/exception.h"
#include "util/language.h"

namespace uninstall {
namespace {

using test::widen;

namespace fs = std::filesystem;
using test::TempDir;

std::string ownExecutable() {
    return fs::read_symlink("/proc/self/exe").string();
}

using Running = test::RunningProcess;

ProcessTable::FileId fileId(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return ProcessTable::FileId{st.st_dev, st.st_ino};
}

class ProcessTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        selectLanguage(lang::English);
        program = dir / "prog";
        fs::copy_file("/bin/sleep", program);
        chmod(program.c_str(), 0755);
        ASSERT_EQ(link(program.c_str(), (dir / "hardlink").c_str()), 0);
        ASSERT_EQ(symlink(program.c_str(), (dir / "symlink").c_str()), 0);
    }

    TempDir dir;
    std::string program;
};

TEST_F(ProcessTableTest, CountsProcessesByFileIdentity) {
    EXPECT_EQ(countProcessesRunning(widen(program)), 0);
    Running first(program, {"60"}, program);
    ASSERT_TRUE(first.started());
    EXPECT_EQ(countProcessesRunning(widen(program)), 1);
    Running second(dir / "hardlink", {"60"}, program);
    ASSERT_TRUE(second.started());
    EXPECT_EQ(countProcessesRunning(widen(program)), 2);
    Running third(dir / "symlink", {"60"}, program);
    ASSERT_TRUE(third.started());
    // Every name of the file gives the same count, and so does the snapshot.
    ProcessTable table = ProcessTable::snapshot();
    EXPECT_EQ(table.runnersOf(fileId(program)).size(), 3u);
    for (const std::string& name : {program, dir / "hardlink", dir / "symlink",
                                    dir.path() + "/./prog", dir.path() + "//prog"}) {
        EXPECT_EQ(countProcessesRunning(widen(name)), 3) << name;
        EXPECT_FALSE(isOwnExecutable(widen(name))) << name;
    }
}

// The interpreter's executable is not the script, but it names the script
// on its command line and holds it open: the table sees both.
TEST_F(ProcessTableTest, ScriptsAreUsedByTheirInterpreter) {
    const std::string script = dir / "script.sh";
    test::writeFile(script, "#!/bin/sh\nsleep 60\n");
    chmod(script.c_str(), 0755);
    Running shell(script, {}, "/bin/sh");
    ASSERT_TRUE(shell.started());
    ProcessTable table = ProcessTable::snapshot();
    EXPECT_EQ(countProcessesRunning(widen(script)), 0);
    const std::string shown = fs::canonical(script).string();
    const std::optional<FileUser> user = table.findUser(fileId(script), shown, true);
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->use, FileUse::Runs);
    EXPECT_TRUE(table.runnersOf(fileId(script)).empty());
    EXPECT_FALSE(table.findUser(fileId(program), fs::canonical(program).string(), true));
}

// An upgrade put a new file under the old name: the process still runs the
// old, deleted inode, which the kernel names by the old path.
TEST_F(ProcessTableTest, ReplacedExecutableIsStillInUseByName) {
    Running running(program, {"60"}, program);
    ASSERT_TRUE(running.started());
    ASSERT_EQ(unlink((dir / "hardlink").c_str()), 0);
    ASSERT_EQ(unlink(program.c_str()), 0);
    fs::copy_file("/bin/sleep", program);
    EXPECT_EQ(countProcessesRunning(widen(program)), 0);
    const std::optional<FileUser> user =
        ProcessTable::snapshot().findUser(fileId(program), fs::canonical(program).string(), false);
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->use, FileUse::Runs);
}

TEST_F(ProcessTableTest, RecognisesItsOwnExecutable) {
    const std::string own = ownExecutable();
    EXPECT_TRUE(isOwnExecutable(widen(own)));
    EXPECT_GE(countProcessesRunning(widen(own)), 1);
    ASSERT_EQ(symlink(own.c_str(), (dir / "me").c_str()), 0);
    EXPECT_TRUE(isOwnExecutable(widen(dir / "me")));
    EXPECT_FALSE(isOwnExecutable(widen(program)));
    EXPECT_FALSE(isOwnExecutable(widen(dir / "missing")));
}

TEST_F(ProcessTableTest, SameFileNeedsBothToExist) {
    EXPECT_TRUE(isSameFile(program, dir / "hardlink"));
    EXPECT_TRUE(isSameFile(program, dir / "symlink"));
    EXPECT_FALSE(isSameFile(program, "/bin/sh"));
    EXPECT_FALSE(isSameFile(program, dir / "missing"));
    EXPECT_FALSE(isSameFile(dir / "missing", dir / "missing"));
}

TEST_F(ProcessTableTest, UnreadableTableCountsAsUnknown) {
    ProcessTable table = ProcessTable::snapshot(dir / "no-proc");
    EXPECT_FALSE(table.readable());
    EXPECT_EQ(table.processCount(), 0u);
    EXPECT_FALSE(table.findUser({0, 0}, program, true).has_value());
}

// A process table written by the test: each entry's maps, descriptors and
// command line say what the test wants.
class FakeTable : public ProcessTableTest {
  protected:
    void SetUp() override {
        ProcessTableTest::SetUp();
        struct stat st;
        ASSERT_EQ(stat(program.c_str(), &st), 0);
        id = {st.st_dev, st.st_ino};
        mapsLine = "55d0c0000000-55d0c0004000 r-xp 00002000 " + hex(major(st.st_dev)) + ":" +
                   hex(minor(st.st_dev)) + " " + std::to_string(st.st_ino) + "    ";
    }
    static std::string hex(unsigned value) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%02x", value);
        return buffer;
    }
    std::string entry(const std::string& name, const std::string& maps, const std::string& comm) {
        const std::string path = proc + "/" + name;
        fs::create_directories(path + "/fd");
        test::writeFile(path + "/maps", maps);
        test::writeFile(path + "/comm", comm + "\n");
        return path;
    }

    // A process whose program is `exe` (an interpreter), started with
    // `arguments` in `cwd`, with this test's credentials.
    std::string interpreter(const std::string& pid, const std::string& exe,
                            std::initializer_list<std::string> arguments, const std::string& cwd,
                            const std::string& maps = kStack) {
        const std::string path = entry(pid, maps, exe.substr(exe.rfind('/') + 1));
        std::string cmdline;
        for (const std::string& argument : arguments) {
            cmdline += argument + '\0';
        }
        test::writeFile(path + "/cmdline", cmdline);
        EXPECT_EQ(symlink(exe.c_str(), (path + "/exe").c_str()), 0);
        EXPECT_EQ(symlink(cwd.c_str(), (path + "/cwd").c_str()), 0);
        const std::string uid = std::to_string(geteuid());
        const std::string gid = std::to_string(getegid());
        test::writeFile(path + "/status", "Name:\tx\nUid:\t" + uid + "\t" + uid + "\t" + uid +
                                              "\t" + uid + "\nGid:\t" + gid + "\t" + gid + "\t" +
                                              gid + "\t" + gid + "\nGroups:\t\nCapEff:\t" +
                                              (geteuid() == 0 ? "000001ffffffffff" : "0") + "\n");
        return path;
    }
    static ProcessTable::FileId idOf(const std::string& path) {
        struct stat st;
        EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
        return {st.st_dev, st.st_ino};
    }
    static constexpr const char* kStack =
        "7ffd0000-7ffd1000 rw-p 00000000 00:00 0          [stack]\n";

    std::string proc = dir / "proc";
    ProcessTable::FileId id{};
    std::string mapsLine;  // a mapping of `program`, its name still to come
};

TEST_F(FakeTable, OnlyNumericEntriesOtherThanItsOwnAreProcesses) {
    for (const std::string name : {"12", "345", "self", "thread-self", "12a", "99"}) {
        entry(name, mapsLine + program + "\n", "prog");
    }
    ProcessTable table = ProcessTable::snapshot(proc, 99);
    EXPECT_TRUE(table.readable());
    EXPECT_EQ(table.processCount(), 2u);
}

TEST_F(FakeTable, EachWayOfUseIsFoundAndNamed) {
    // Anonymous and special mappings first, then the program mapped twice
    // under a name with a blank in it.
    const std::string stack = "7ffd0000-7ffd1000 rw-p 00000000 00:00 0          [stack]\n";
    const std::string maps = stack + mapsLine + "/opt/odd name\n" + mapsLine + "/opt/odd name\n";
    entry("40", maps, "prog");
    // A kernel thread maps nothing: it is no process that could use a file.
    const std::string thread = entry("2", "", "kthreadd");
    ASSERT_EQ(symlink("/opt/p/tool.sh", (thread + "/fd/3").c_str()), 0);
    const std::string holder = entry("41", stack, "sh");
    ASSERT_EQ(symlink("/opt/p/tool.sh", (holder + "/fd/10").c_str()), 0);
    const std::string product = dir / "p";
    fs::create_directories(product + "/bin");
    test::writeFile(product + "/run.py", "");
    interpreter("42", "/usr/bin/python3.11", {"python3", "-u", "./bin/../run.py"}, product);
    // The old inode of a replaced daemon: another identity than `program`.
    std::string oldInode = mapsLine;
    const std::string inode = " " + std::to_string(id.inode) + " ";
    oldInode.replace(oldInode.find(inode), inode.size(), " " + std::to_string(id.inode + 7) + " ");
    const std::string replaced = entry("43", oldInode + "/opt/p/daemon (deleted)\n", "daemon");
    ASSERT_EQ(symlink("/opt/p/daemon (deleted)", (replaced + "/exe").c_str()), 0);

    ProcessTable table = ProcessTable::snapshot(proc, 1);
    const ProcessTable::FileId other{id.device, id.inode + 1};
    std::optional<FileUser> user = table.findUser(id, "", false);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->pid, 40);
    EXPECT_EQ(user->use, FileUse::Maps);
    EXPECT_EQ(user->command, "prog");

    // Descriptors count only for a script.
    EXPECT_FALSE(table.findUser(other, "/opt/p/tool.sh", false));
    user = table.findUser(other, "/opt/p/tool.sh", true);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->pid, 41);
    EXPECT_EQ(user->use, FileUse::Opens);

    user = table.findUser(idOf(product + "/run.py"), product + "/run.py", false);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->pid, 42);
    EXPECT_EQ(user->use, FileUse::Runs);
    EXPECT_EQ(user->command, "python3.11");

    // The identity no longer matches the file under that name; the name does.
    user = table.findUser(other, "/opt/p/daemon", false);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->use, FileUse::Runs);
    EXPECT_EQ(user->command, "daemon");

    EXPECT_FALSE(table.findUser(other, "/opt/p/other", true));
}

// Files below a directory, by name: the whole last component must match,
// and each file appears once with its weightiest use.
TEST_F(FakeTable, FilesBelowADirectoryAreFoundByName) {
    const std::string stack = "7ffd0000-7ffd1000 rw-p 00000000 00:00 0          [stack]\n";
    entry("50", mapsLine + "/opt/tree/lib/a.so\n" + mapsLine + "/opt/treetop/b.so\n", "one");
    const std::string runner =
        entry("51", stack + mapsLine + "/opt/tree/bin/tool (deleted)\n", "tool");
    ASSERT_EQ(symlink("/opt/tree/bin/tool (deleted)", (runner + "/exe").c_str()), 0);
    const std::string tree = fs::canonical(dir.path()).string() + "/tree";
    fs::create_directories(tree);
    test::writeFile(tree + "/run.py", "");
    ASSERT_EQ(symlink("tree", (dir / "link").c_str()), 0);
    interpreter("52", "/usr/bin/python3", {"python3", (dir / "link/run.py")}, "/");

    ProcessTable table = ProcessTable::snapshot(proc, 1);
    const auto below = table.findUsersBelow(tree);
    ASSERT_EQ(below.size(), 1u);
    EXPECT_EQ(below[0].first, tree + "/run.py");
    EXPECT_EQ(below[0].second.pid, 52);
    const auto found = table.findUsersBelow("/opt/tree");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].first, "/opt/tree/bin/tool");
    EXPECT_EQ(found[0].second.use, FileUse::Runs);
    EXPECT_EQ(found[0].second.command, "tool");
    EXPECT_EQ(found[1].first, "/opt/tree/lib/a.so");
    EXPECT_EQ(found[1].second.use, FileUse::Maps);
    EXPECT_TRUE(table.findUsersBelow("/opt/tree/lib/a.so").empty());
}

// The code an interpreter's command line names is placed as the process's
// own lookup places it: against its working directory, through links; and
// only a process whose program is an interpreter, and that could read the
// file, counts.
TEST_F(FakeTable, NamedCodeIsPlacedAsTheProcessWould) {
    const std::string p = fs::canonical(dir.path()).string() + "/p";
    for (const char* file : {"run.py", "tool.sh", "lib/a.jar", "lib/b.jar", "lib/c.txt",
                             "releases/42/app.js", "secret/x.py"}) {
        fs::create_directories(fs::path(p + "/" + file).parent_path());
        test::writeFile(p + "/" + file, "");
    }
    fs::create_directories(p + "/bin");
    ASSERT_EQ(symlink("releases/42", (p + "/current").c_str()), 0);
    ASSERT_EQ(symlink((p + "/run.py").c_str(), (dir / "elsewhere.py").c_str()), 0);
    ASSERT_EQ(chmod((p + "/secret").c_str(), 0), 0);
    interpreter("60", "/usr/bin/python3", {"python3", "-W", "ignore", "./bin/../run.py"}, p);
    interpreter("61", "/bin/dash", {"/bin/sh", "tool.sh"}, p);
    interpreter("62", "/usr/lib/jvm/x/bin/java", {"java", "-cp", "lib/*", "Main"}, p);
    interpreter("63", "/usr/bin/node", {"node", "current/app.js"}, p);
    interpreter("64", "/usr/bin/python3", {"python3", dir / "elsewhere.py"}, "/");
    // Not interpreters: their command lines prove nothing.
    interpreter("65", "/usr/bin/tail", {"python3", "run.py"}, p);
    interpreter("66", "/usr/bin/less", {"less", p + "/tool.sh"}, "/");
    // The program is no interpreter's though its name says so.
    interpreter("67", "/usr/bin/sleep", {"sleep", "600", p + "/lib/c.txt"}, "/");
    interpreter("68", "/usr/bin/python3", {"python3", "secret/x.py"}, p);

    ProcessTable table = ProcessTable::snapshot(proc, 1);
    const auto userOf = [&](const std::string& file) -> std::optional<pid_t> {
        const std::optional<FileUser> user =
            table.findUser(idOf(p + "/" + file), p + "/" + file, false);
        if (!user) {
            return std::nullopt;
        }
        EXPECT_EQ(user->use, FileUse::Runs) << file;
        return user->pid;
    };
    EXPECT_EQ(userOf("tool.sh"), 61);
    EXPECT_EQ(userOf("lib/a.jar"), 62);
    EXPECT_EQ(userOf("lib/b.jar"), 62);
    EXPECT_EQ(userOf("lib/c.txt"), std::nullopt);
    EXPECT_EQ(userOf("releases/42/app.js"), 63);
    // Root reads anything; another user could not search "secret".
    EXPECT_EQ(userOf("secret/x.py"), geteuid() == 0 ? std::optional<pid_t>(68) : std::nullopt);
    const std::optional<pid_t> runner = userOf("run.py");
    EXPECT_TRUE(runner == 60 || runner == 64) << (runner ? *runner : -1);

    const auto found = table.findUsersBelow(p);
    std::vector<std::string> names;
    for (const auto& [name, user] : found) {
        names.push_back(name.substr(p.size()));
    }
    const std::vector<std::string> expected = {"/lib/a.jar", "/lib/b.jar", "/releases/42/app.js",
                                               "/run.py", "/tool.sh"};
    const std::vector<std::string> expectedAsRoot = {
        "/lib/a.jar", "/lib/b.jar", "/releases/42/app.js", "/run.py", "/secret/x.py", "/tool.sh"};
    EXPECT_EQ(names, geteuid() == 0 ? expectedAsRoot : expected);
}

// The program the dynamic loader was started with (after its options) is
// run; a library it preloads is mapped.
TEST_F(FakeTable, LoaderRunsTheProgramAfterItsOptions) {
    const std::string p = fs::canonical(dir.path()).string();
    interpreter(
        "70", "/lib64/ld-linux-x86-64.so.2",
        {"/lib64/ld-linux-x86-64.so.2", "--library-path", p, "--preload", "lib.so", "prog", "600"},
        p, mapsLine + p + "/prog\n");
    ProcessTable table = ProcessTable::snapshot(proc, 1);
    const std::optional<FileUser> user = table.findUser(id, p + "/prog", false);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->pid, 70);
    EXPECT_EQ(user->use, FileUse::Runs);
}

// Under "C" file names are UTF-8, so only what no encoding carries fails,
// and the error names the path.
TEST_F(ProcessTableTest, UnconvertiblePathIsAnError) {
    const int status = test::runInChild([] {
        setenv("LC_ALL", "C", 1);
        selectLanguage(lang::English);
        const std::wstring broken = std::wstring(L"/tmp/x") + static_cast<wchar_t>(0xD800);
        int thrown = 0;
        try {
            countProcessesRunning(broken);
        } catch (const FatalError& e) {
            thrown |=
                std::wstring(e.getMessage()) == L"Invalid localized string: " + broken ? 1 : 0;
        }
        try {
            isOwnExecutable(broken);
        } catch (const FatalError&) {
            thrown |= 2;
        }
        return thrown;
    });
    EXPECT_EQ(status, 3);
}

}  // namespace
}  // namespace uninstall
