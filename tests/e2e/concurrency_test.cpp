// SPDX-License-Identifier: MIT
// Two runs of the same product at once: one removes, the other stops.
#include <sys/file.h>

#include "harness.h"

namespace uninstall::test {
namespace {

const std::string kDone = "All components of Foo were successfully removed from your computer.\n";
const std::string kInProgress = "Severe error: Another removal of Foo is in progress.\n";
const std::string kQuestion =
    "Are you sure you want to completely remove Foo from your computer (yes/no)?: ";

// A run that waits at the question holds the lock: a second run stops
// before touching anything, and the first then removes everything.
TEST(Concurrency, SecondRunStopsWhileTheFirstHoldsTheLog) {
    Product product;
    SharedDir outside("uninstall-outside");
    writeBytes(outside.path() / "canary", "canary");
    sampleProduct(product);
    RunOptions asking;
    Process first(product.exe(), asking);
    first.readUntil(kQuestion);

    RunOptions batch;
    batch.args = {"-batch"};
    Result second = run(product.exe(), batch);
    EXPECT_EQ(second.status, 1) << second;
    EXPECT_EQ(second.out, kInProgress);
    EXPECT_TRUE(sampleIntact(product));

    first.send("yes\n");
    Result r = first.wait();
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, kQuestion + kDone);
    EXPECT_FALSE(pathExists(product.dir()));
    EXPECT_EQ(readFile(outside.path() / "canary"), "canary");
}

// The lock dies with its holder: a run killed at the question blocks nothing.
TEST(Concurrency, RunKilledWhileHoldingTheLogBlocksNothing) {
    Product product;
    sampleProduct(product);
    {
        Process first(product.exe(), RunOptions{});
        first.readUntil(kQuestion);
        first.kill();
    }
    RunOptions batch;
    batch.args = {"-batch"};
    Result r = run(product.exe(), batch);
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, kDone);
    EXPECT_FALSE(pathExists(product.dir()));
}

// The status of a child whose exec failed.
constexpr int kCannotStart = 127;

// Starts `exe -batch` in a child that waits until the pipe `gate` is closed, so two
// of them start as close together as the machine allows. Returns the pid;
// the child's output goes to `output`.
pid_t startAtGate(const fs::path& exe, const int gate[2], int output) {
    const std::vector<std::string> env = {
        "LC_ALL=en_US.UTF-8", "PATH=/usr/bin:/bin",
        "LOCPATH=" + std::string(std::getenv("LOCPATH") ? std::getenv("LOCPATH") : "")};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(output, 1);
        ::close(gate[1]);
        char byte;
        while (::read(gate[0], &byte, 1) > 0) {
        }
        const std::string program = exe.string();
        const char* argv[] = {program.c_str(), "-batch", nullptr};
        std::vector<const char*> envp;
        for (const std::string& entry : env) {
            envp.push_back(entry.c_str());
        }
        envp.push_back(nullptr);
        ::execve(program.c_str(), const_cast<char* const*>(argv),
                 const_cast<char* const*>(envp.data()));
        ::_exit(kCannotStart);
    }
    return pid;
}

// Both started at once, many times over: exactly one removes everything.
// The other either finds the lock held (the message, status 1) or, when it
// came after the first had finished, no log at all (or no program to start);
// never a partial removal reported for a directory that is gone.
TEST(Concurrency, TwoRunsStartedTogetherRemoveOnce) {
    constexpr int kRounds = 50;
    int stopped = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Product product;
        sampleProduct(product);
        int gate[2];
        ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
        SharedDir outputs;
        pid_t pids[2];
        for (int i = 0; i < 2; ++i) {
            const fs::path file = outputs.path() / std::to_string(i);
            const int output = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            pids[i] = startAtGate(product.exe(), gate, output);
            ::close(output);
        }
        ::close(gate[0]);
        ::close(gate[1]);
        int statuses[2];
        for (int i = 0; i < 2; ++i) {
            int status = 0;
            ::waitpid(pids[i], &status, 0);
            statuses[i] = detail::decodeStatus(status);
        }
        const int winner = statuses[0] == 0 ? 0 : 1;
        const int loser = 1 - winner;
        const std::string loserOut = readFile(outputs.path() / std::to_string(loser));
        EXPECT_EQ(statuses[winner], 0);
        EXPECT_EQ(readFile(outputs.path() / std::to_string(winner)), kDone);
        if (statuses[loser] == 1) {
            EXPECT_EQ(loserOut, kInProgress);
            ++stopped;
        } else if (statuses[loser] == kCannotStart) {
            // The first run had removed the program before the second one
            // could even start it.
            EXPECT_EQ(loserOut, "");
        } else {
            EXPECT_EQ(statuses[loser], 255) << loserOut;
            // The log is gone, or going: the second line says which.
            EXPECT_EQ(
                loserOut.rfind(
                    "Severe error: Unable to read file " + product.logPath().string() + "\n", 0),
                0u)
                << loserOut;
        }
        EXPECT_FALSE(pathExists(product.dir()));
    }
    std::cout << "rounds where the second run found the lock held: " << stopped << " of " << kRounds
              << "\n";
}

}  // namespace
}  // namespace uninstall::test
