// SPDX-License-Identifier: MIT
// The pre-removal checks as the user meets them, and removals that leave
// items behind.
#include "harness.h"

namespace uninstall::test {
namespace {

const std::string kDone = "All components of Foo were successfully removed from your computer.\n";

std::string runningReport(const std::string& paths) {
    return "Severe error: The following executables are still running:\n\n" + paths +
           "\nPlease, exit the respective applications and try again.\n";
}

fs::path sleepBinary() {
    return fs::exists("/bin/sleep") ? "/bin/sleep" : "/usr/bin/sleep";
}

// A copy of sleep in the product, started through its own path, a hard link
// or a symbolic link (both outside the product): the logged file is reported
// as running whichever name the process used, and nothing is removed. A log
// long enough has its items' status queried on two threads ahead of the
// check; the checks take the log from its end, so the program comes last.
TEST(Checks, RunningProgramBlocksWhateverNameStartedIt) {
    for (const char* via : {"path", "hard link", "symbolic link", "hard link, long log"}) {
        Product product;
        SharedDir elsewhere;
        product.addDir("bin");
        fs::copy_file(sleepBinary(), product.path("bin/sleeper"));
        ::chmod(product.path("bin/sleeper").c_str(), 0755);
        fs::path started = product.path("bin/sleeper");
        if (std::string_view(via).starts_with("hard link")) {
            started = elsewhere.path() / "hard";
            fs::create_hard_link(product.path("bin/sleeper"), started);
        } else if (std::string_view(via) == "symbolic link") {
            started = elsewhere.path() / "soft";
            fs::create_symlink(product.path("bin/sleeper"), started);
        }
        Log log;
        log.items = {{L"file", product.wide("bin/sleeper")}, {L"directory", product.wide("bin")}};
        if (std::string_view(via).ends_with("long log")) {
            product.addDir("data");
            for (int i = 0; i < 5000; ++i) {
                const std::string name = "data/f" + std::to_string(i);
                product.addFile(name);
                log.items.push_back({L"file", product.wide(name)});
            }
        }
        product.writeLog(log);

        RunOptions sleeping;
        sleeping.args = {"600"};
        Process sleeper(started, sleeping);
        const pid_t pid = sleeper.getPid();
        RunOptions options;
        options.args = {"-batch"};
        Result r = run(product.exe(), options);
        sleeper.kill();

        EXPECT_EQ(r.status, 1) << via << r;
        // The process is named as the kernel knows it: by the name started.
        EXPECT_EQ(r.out,
                  runningReport(product.path("bin/sleeper").string() + " (run by process " +
                                std::to_string(pid) + ", " + started.filename().string() + ")\n"))
            << via;
        EXPECT_TRUE(product.has("bin/sleeper")) << via;
    }
}

// The uninstaller may remove its own executable, even while another instance
// runs the same file (here one waiting at its question, through a hard link
// in another product): any other run of this product stops at the lock this
// run holds, so counting it would only let two runs block each other.
TEST(Checks, OwnExecutableIsNeverReportedAsRunning) {
    Product product;
    sampleProduct(product);
    Product other;
    sampleProduct(other);
    const fs::path twin = other.path("twin");
    fs::create_hard_link(product.exe(), twin);

    Process waiting(twin, {});
    waiting.readUntil("(yes/no)?: ");
    RunOptions options;
    options.args = {"-batch"};
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_FALSE(pathExists(product.dir()));

    waiting.send("no\n");
    EXPECT_EQ(waiting.wait().status, 3);
}

class Unprivileged : public testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root to switch to an unprivileged account";
        }
        options.args = {"-batch"};
        options.unprivileged = true;
    }
    RunOptions options;
};

// Items the user may not write, or whose directory the user may not change,
// are listed (last logged first); nothing is removed.
TEST_F(Unprivileged, UnwritableItemsBlock) {
    Product product;
    product.addFile("open.txt", "x", 0666);
    product.addFile("locked.txt", "x", 0644);
    product.addDir("locked", 0755);
    Log log;
    log.items = {{L"file", product.wide("locked.txt")},
                 {L"file", product.wide("open.txt")},
                 {L"directory", product.wide("locked")}};
    product.writeLog(log);
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, "Severe error: Cannot delete the following files:\n\n" +
                         product.path("locked").string() + "\n" +
                         product.path("open.txt").string() +
                         " (its directory's permissions do not allow removing it)\n" +
                         product.path("locked.txt").string() +
                         "\n\nEnsure they are not being used by other applications\nand you "
                         "have the necessary permissions.\n");
    EXPECT_TRUE(product.has("open.txt"));
    EXPECT_TRUE(product.has("locked.txt"));
}

// A failure no check predicts (a logged directory that still holds a file
// the log lists after it) leaves a partial removal, reported as such and
// never as a success.
TEST_F(Unprivileged, FailedRemovalsAreListedWithExitStatus2) {
    Product product;
    ASSERT_EQ(::chown(product.dir().c_str(), kNobody, kNobody), 0);
    product.addDir("shared", 0777);
    product.addFile("shared/mine.txt", "x", 0666);
    product.addFile("shared/late.txt", "x", 0666);
    product.addFile("a.txt", "x", 0666);
    Log log;
    log.items = {{L"file", product.wide("shared/mine.txt")},
                 {L"file", product.wide("a.txt")},
                 {L"directory", product.wide("shared")},
                 {L"file", product.wide("shared/late.txt")}};
    product.writeLog(log);
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 2) << r;
    EXPECT_EQ(r.out, "Severe error: Unable to delete directory " + product.path("shared").string() +
                         "\n  directory not empty: first remaining entry 'late.txt'\n");
    EXPECT_FALSE(product.has("shared/mine.txt"));
    EXPECT_FALSE(product.has("a.txt"));
    EXPECT_FALSE(product.has("shared/late.txt"));
    EXPECT_TRUE(product.has("shared"));
}

TEST_F(Unprivileged, DryRunThatWouldBeBlocked) {
    Product product;
    product.addFile("locked.txt", "x", 0644);
    Log log;
    log.items = {{L"file", product.wide("locked.txt")}};
    product.writeLog(log);
    options.args = {"--dry-run"};
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, "file " + product.path("locked.txt").string() +
                         "\nSevere error: Cannot delete the following files:\n\n" +
                         product.path("locked.txt").string() +
                         "\n\nEnsure they are not being used by other applications\nand you "
                         "have the necessary permissions.\n");
    EXPECT_TRUE(product.has("locked.txt"));
}

// Every file below a recursive item counts: a program in the tree started
// through a symbolic link from elsewhere is found by the name the kernel
// gives it, and its line names the file, then the process.
TEST(Checks, ProgramRunningInsideARecursiveItemBlocks) {
    Product product;
    SharedDir elsewhere;
    product.addDir("tree/bin");
    fs::copy_file(sleepBinary(), product.path("tree/bin/worker"));
    ::chmod(product.path("tree/bin/worker").c_str(), 0755);
    product.addFile("tree/data.txt");
    fs::create_symlink(product.path("tree/bin/worker"), elsewhere.path() / "worker");
    Log log;
    log.items = {{L"recursivedirectory", product.wide("tree")}};
    product.writeLog(log);

    RunOptions sleeping;
    sleeping.args = {"600"};
    Process worker(elsewhere.path() / "worker", sleeping);
    const pid_t pid = worker.getPid();
    for (const char* mode : {"--dry-run", "-batch"}) {
        RunOptions options;
        options.args = {mode};
        Result r = run(product.exe(), options);
        EXPECT_EQ(r.status, 1) << mode << r;
        EXPECT_NE(
            r.out.find(runningReport(product.path("tree/bin/worker").string() +
                                     " (run by process " + std::to_string(pid) + ", worker)\n")),
            std::string::npos)
            << mode << r;
        EXPECT_TRUE(product.has("tree/bin/worker")) << mode;
    }
}

// A bind mount of the tree elsewhere gives its files other names, and the
// check goes by names without walking the tree: a program started through
// such a mount is not seen (as documented), and the dry run passes.
TEST(Checks, ProgramRunningThroughABindMountOfATreeIsNotSeen) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root for a mount namespace";
    }
    if (!privateMountNamespaceMissing().empty()) {
        GTEST_SKIP() << privateMountNamespaceMissing();
    }
    Product product;
    SharedDir elsewhere;
    product.addDir("tree/bin");
    fs::copy_file(sleepBinary(), product.path("tree/bin/worker"));
    ::chmod(product.path("tree/bin/worker").c_str(), 0755);
    Log log;
    log.items = {{L"recursivedirectory", product.wide("tree")}};
    product.writeLog(log);

    // The mount lives in the worker's own namespace only.
    const std::string bound = (elsewhere.path() / "view").string();
    fs::create_directory(bound);
    RunOptions start;
    start.args = {"-m",      "--propagation",
                  "private", "/bin/sh",
                  "-c",      "mount --bind \"$1\" \"$2\" && exec \"$2/bin/worker\" 600",
                  "sh",      product.path("tree").string(),
                  bound};
    Process worker(unshareProgram(), start);
    bool mapped = false;
    for (int i = 0; i < 300 && !mapped; ++i) {
        mapped = readFile("/proc/" + std::to_string(worker.getPid()) + "/maps")
                     .find(bound + "/bin/worker") != std::string::npos;
        if (!mapped) {
            ::usleep(10000);
        }
    }
    ASSERT_TRUE(mapped);
    RunOptions options;
    options.args = {"--dry-run"};
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out.find("still running"), std::string::npos) << r;
}

}  // namespace
}  // namespace uninstall::test
