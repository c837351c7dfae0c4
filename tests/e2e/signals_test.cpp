// SPDX-License-Identifier: MIT
// Interrupts: before the removal they end the run with nothing removed;
// during it they stop the removal between two items and the run says how
// many items stayed.
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "harness.h"

namespace uninstall::test {
namespace {

const std::string kDone = "All components of Foo were successfully removed from your computer.\n";

// Long enough that the removal is still going when the test, having seen
// its first file vanish, sends the signal.
constexpr int kManyFiles = 30000;

// A product of kManyFiles empty files in one directory, logged one by one,
// then the directory.
struct LargeProduct {
    Product product;
    std::vector<fs::path> files;

    LargeProduct() {
        product.addDir("many");
        Log log;
        files.reserve(kManyFiles);
        log.items.reserve(kManyFiles + 1);
        for (int i = 0; i < kManyFiles; ++i) {
            const fs::path file = product.path("many/f" + std::to_string(i));
            ::close(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            files.push_back(file);
            log.items.push_back({L"file", widen(file.string())});
        }
        log.items.push_back({L"directory", product.wide("many")});
        product.writeLog(log);
    }

    int filesLeft() const {
        int left = 0;
        for (const fs::path& file : files) {
            left += pathExists(file) ? 1 : 0;
        }
        return left;
    }
};

// Waits (bounded) until the removal has begun: the first logged file is
// gone. False when that did not happen in time.
bool waitForRemovalStart(const LargeProduct& large) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pathExists(large.files.front())) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

TEST(Signals, TerminationAtTheQuestionEndsTheRunWithNothingRemoved) {
    Product product;
    sampleProduct(product);
    Process process(product.exe(), {});
    process.readUntil("(yes/no)?: ");
    ::kill(process.id(), SIGTERM);
    Result r = process.wait();
    EXPECT_EQ(r.status, kSignalled + SIGTERM) << r;
    EXPECT_TRUE(sampleIntact(product));
}

TEST(Signals, InterruptDuringTheRemovalStopsItBetweenItems) {
    LargeProduct large;
    RunOptions options;
    options.args = {"-batch"};
    Process process(large.product.exe(), options);
    ASSERT_TRUE(waitForRemovalStart(large));
    ::kill(process.id(), SIGINT);
    Result r = process.wait();

    const int left = large.filesLeft();
    ASSERT_GT(left, 0) << "the removal ended before the interrupt arrived";
    // The files still there, and the directory holding them.
    const int itemsLeft = left + 1;
    EXPECT_EQ(r.status, 2) << r;
    EXPECT_EQ(r.out, "Severe error: Removal interrupted: logged items not removed: " +
                         std::to_string(itemsLeft) + ".\n");
    // Removal went in log order: exactly the last files stayed.
    for (int i = 0; i < kManyFiles; ++i) {
        ASSERT_EQ(pathExists(large.files[i]), i >= kManyFiles - left) << large.files[i];
    }
    EXPECT_TRUE(large.product.has("install.log"));
}

// The report of an interrupted removal: how many items went, and none
// listed as stayed, since the rest were never attempted.
TEST(Signals, InterruptedRemovalIsReported) {
    LargeProduct large;
    SharedDir out;
    const fs::path file = out.path() / "report.json";
    RunOptions options;
    options.args = {"-batch", "--report=" + file.string()};
    Process process(large.product.exe(), options);
    ASSERT_TRUE(waitForRemovalStart(large));
    ::kill(process.id(), SIGINT);
    Result r = process.wait();

    const int left = large.filesLeft();
    ASSERT_GT(left, 0) << "the removal ended before the interrupt arrived";
    EXPECT_EQ(r.status, 2) << r;
    ASSERT_EQ(reportSchemaErrors(file), "");
    const nlohmann::json doc = nlohmann::json::parse(readFile(file));
    EXPECT_EQ(doc["outcome"], "interrupted");
    EXPECT_EQ(doc["exit_status"], 2);
    EXPECT_EQ(doc["items_logged"], kManyFiles + 1);
    EXPECT_EQ(doc["items_removed"], kManyFiles - left);
    EXPECT_EQ(doc["stayed"], nlohmann::json::array());
    EXPECT_TRUE(doc["error"].is_null());
}

// As under nohup: a hangup the parent ignores stays ignored, at the question
// and during the removal, and the run completes.
TEST(Signals, IgnoredHangupStaysIgnored) {
    LargeProduct large;
    RunOptions options;
    options.ignoredSignals = {SIGHUP};
    Process process(large.product.exe(), options);
    process.readUntil("(yes/no)?: ");
    ::kill(process.id(), SIGHUP);
    process.send("yes\n");
    ASSERT_TRUE(waitForRemovalStart(large));
    ::kill(process.id(), SIGHUP);
    Result r = process.wait();
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_NE(r.out.find(kDone), std::string::npos) << r;
    EXPECT_EQ(large.filesLeft(), 0);
    EXPECT_FALSE(large.product.has("many"));
}

}  // namespace
}  // namespace uninstall::test
