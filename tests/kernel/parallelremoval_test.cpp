// SPDX-License-Identifier: MIT
#include "kernel/parallelremoval.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kernel/keeprules.h"
#include "kernel/logger.h"
#include "toolkit.h"
#include "util/language.h"
#include "util/unix/handles.h"
#include "util/unix/xstring_md.h"

namespace uninstall {
namespace {

using test::pathExists;
using test::TempDir;
using test::widen;
using test::writeFile;

// Every call of the sink, with the product directory's path written as
// "<P>" so that two runs in two directories compare.
class TranscriptSink : public ProgressSink {
  public:
    explicit TranscriptSink(std::wstring root) : root(std::move(root)) {}
    void setTotal(std::int64_t items, int) override { add(L"total " + std::to_wstring(items)); }
    void beginStep(int, int, std::wstring_view path) override { add(L"begin " + shown(path)); }
    void endStep(int, int) override { add(L"end"); }
    void itemKept(std::wstring_view path, std::wstring_view reason) override {
        add(L"stayed " + shown(path) + L": " + std::wstring(reason));
    }
    void itemSpared(std::wstring_view path, KeepCause cause, std::wstring_view reason) override {
        add(L"kept " + shown(path) + (cause == KeepCause::Retry ? L" (retry): " : L": ") +
            std::wstring(reason));
    }
    // Stops before the item after the `allowed`-th question (asked by every
    // removal thread).
    bool stopRequested() override { return limited && allowed.fetch_sub(1) <= 0; }

    std::wstring shown(std::wstring_view text) const {
        std::wstring out(text);
        for (std::size_t at; (at = out.find(root)) != std::wstring::npos;) {
            out.replace(at, root.size(), L"<P>");
        }
        return out;
    }
    void add(std::wstring line) { calls.push_back(std::move(line)); }

    std::wstring root;
    std::vector<std::wstring> calls;
    bool limited = false;
    std::atomic<int> allowed{0};
};

// How the removal runs: threads, a delay before one item, a refused thread.
struct Mode {
    const char* name;
    std::size_t threads;
    std::optional<std::size_t> delayed;  // position of the item delayed
    bool refused = false;
};

std::optional<std::size_t> delayedPosition;
void delayOne(std::size_t position) {
    if (delayedPosition && position == *delayedPosition) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
bool refuse() {
    return true;
}

// A product laid out by `make` in a fresh directory, logged as `log` says
// (kind, path below the directory), removed in `mode`.
struct Outcome {
    std::vector<std::wstring> calls;
    std::optional<std::wstring> failures;
    int left = 0;
    std::vector<std::string> remaining;  // of `watched`, what is still there
};

struct Layout {
    const char* name;
    std::function<void(const TempDir&)> make;
    std::vector<std::pair<int, std::string>> log;
    std::vector<std::string> watched;
    bool keepRules = false;  // with the rules, and "install.log" as the log
};

Outcome removeIn(const Layout& layout, const Mode& mode) {
    TempDir dir;
    layout.make(dir);
    Logger logger(L"P");
    for (const auto& [kind, relative] : layout.log) {
        logger.addItem(kind, widen(dir / relative), 1);
    }
    std::optional<KeepRules> rules;
    UniqueFd log;
    if (layout.keepRules) {
        log = UniqueFd(::open((dir / "install.log").c_str(), O_RDONLY | O_CLOEXEC));
        rules.emplace(OwnFiles::find(log.get()), nullptr);
        logger.setKeepRules(&*rules);
    }
    TranscriptSink sink(widen(dir.path()));
    seams::removalThreads = mode.threads;
    delayedPosition = mode.delayed;
    seams::beforeRemoving = delayOne;
    seams::refuseThread = mode.refused ? refuse : nullptr;
    Outcome outcome;
    outcome.failures = logger.rollback(&sink);
    seams::removalThreads = 0;
    seams::beforeRemoving = nullptr;
    seams::refuseThread = nullptr;
    if (outcome.failures) {
        *outcome.failures = sink.shown(*outcome.failures);
    }
    outcome.calls = sink.calls;
    outcome.left = logger.getItemCount();
    for (const std::string& path : layout.watched) {
        if (pathExists(dir / path)) {
            outcome.remaining.push_back(path);
        }
    }
    return outcome;
}

void makeDirectory(const std::string& path) {
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
}

// Files f0..f<count-1> in `directory` (made), logged before it.
void addFiles(std::vector<std::pair<int, std::string>>& log, std::vector<std::string>& watched,
              const std::string& directory, int count) {
    for (int i = 0; i < count; ++i) {
        log.emplace_back(KindFile, directory + "/f" + std::to_string(i));
        watched.push_back(directory + "/f" + std::to_string(i));
    }
}
void makeFiles(const TempDir& dir, const std::string& directory, int count) {
    makeDirectory(dir / directory);
    for (int i = 0; i < count; ++i) {
        writeFile(dir / (directory + "/f" + std::to_string(i)), "x");
    }
}

std::vector<Layout> layouts() {
    std::vector<Layout> out;
    {
        // Directories, one of them holding a user's file, a file that
        // cannot go, a recursive item, and the product directory last.
        Layout l{"Mixed", nullptr, {}, {}};
        for (const std::string d : {"a", "b", "c"}) {
            addFiles(l.log, l.watched, d, 5);
            if (d == "c") {
                l.log.emplace_back(KindFile, "c/" + std::string(300, 'n'));
            }
            l.log.emplace_back(KindDirectory, d);
            l.watched.emplace_back(d);
        }
        l.log.emplace_back(KindRecursiveDirectory, "tree");
        l.log.emplace_back(KindFile, "top");
        l.log.emplace_back(KindDirectory, "");
        l.watched.insert(l.watched.end(), {"a/mine", "tree", "top", ""});
        l.make = [](const TempDir& dir) {
            for (const char* d : {"a", "b", "c"}) {
                makeFiles(dir, d, 5);
            }
            writeFile(dir / "a/mine", "x");
            makeDirectory(dir / "tree");
            makeFiles(dir, "tree/sub", 3);
            writeFile(dir / "top", "x");
        };
        out.push_back(std::move(l));
    }
    {
        // The files of a directory logged through a link to it, then the
        // directory by its own name: it goes only after them.
        Layout l{"ThroughALink", nullptr, {}, {}};
        addFiles(l.log, l.watched, "link", 4);
        l.log.emplace_back(KindDirectory, "real");
        addFiles(l.log, l.watched, "other", 4);
        l.log.emplace_back(KindDirectory, "other");
        l.watched.insert(l.watched.end(), {"real", "other"});
        l.make = [](const TempDir& dir) {
            makeFiles(dir, "real", 4);
            ASSERT_EQ(::symlink("real", (dir / "link").c_str()), 0);
            makeFiles(dir, "other", 4);
        };
        out.push_back(std::move(l));
    }
    {
        // A directory logged as a file before its content, the content
        // logged again, and a file item for what is a directory after it.
        Layout l{"LoggedTwice", nullptr, {}, {}};
        l.log.emplace_back(KindFile, "d");
        addFiles(l.log, l.watched, "d", 3);
        addFiles(l.log, l.watched, "e", 3);
        l.log.emplace_back(KindDirectory, "d");
        l.log.emplace_back(KindFile, "e");
        l.watched.insert(l.watched.end(), {"d", "e"});
        l.make = [](const TempDir& dir) {
            makeFiles(dir, "d", 3);
            makeFiles(dir, "e", 3);
        };
        out.push_back(std::move(l));
    }
    {
        // After a failure the log stays, and so do a link to it elsewhere
        // and the directory holding that link, however late the failure
        // is known.
        Layout l{"KeptForRetry", nullptr, {}, {}, true};
        l.log.emplace_back(KindFile, "a/" + std::string(300, 'n'));
        addFiles(l.log, l.watched, "a", 3);
        addFiles(l.log, l.watched, "b", 3);
        l.log.emplace_back(KindFile, "b/alias");
        l.log.emplace_back(KindDirectory, "b");
        addFiles(l.log, l.watched, "c", 3);
        l.log.emplace_back(KindFile, "install.log");
        l.watched.insert(l.watched.end(), {"b/alias", "b", "install.log"});
        l.make = [](const TempDir& dir) {
            makeFiles(dir, "a", 3);
            makeFiles(dir, "b", 3);
            makeFiles(dir, "c", 3);
            writeFile(dir / "install.log", "x");
            ASSERT_EQ(::symlink("../install.log", (dir / "b/alias").c_str()), 0);
        };
        out.push_back(std::move(l));
    }
    return out;
}

class ParallelRemovalTest : public ::testing::Test {
  protected:
    void SetUp() override { selectLanguage(lang::English); }
};

// Whatever the threads and however one of them is held up, the sink hears
// the same calls in the same order, the failure text is the same, and the
// same entries stay as when one thread removes the items.
TEST_F(ParallelRemovalTest, OutcomeIsTheOneThreadOne) {
    const std::vector<Mode> modes = {
        {"two threads", 2, std::nullopt},           {"four threads, the first item late", 4, 0},
        {"two threads, the first item late", 2, 0}, {"four threads, the second run late", 4, 5},
        {"no thread to be had", 4, 0, true},
    };
    for (const Layout& layout : layouts()) {
        SCOPED_TRACE(layout.name);
        const Outcome alone = removeIn(layout, {"one thread", 1, std::nullopt});
        for (const Mode& mode : modes) {
            SCOPED_TRACE(mode.name);
            const Outcome parallel = removeIn(layout, mode);
            EXPECT_EQ(parallel.calls, alone.calls);
            EXPECT_EQ(parallel.failures, alone.failures);
            EXPECT_EQ(parallel.left, 0);
            EXPECT_EQ(parallel.remaining, alone.remaining);
        }
    }
}

// What the one-thread removal of each layout does, so that the comparison
// above compares something.
TEST_F(ParallelRemovalTest, LayoutsDoWhatTheyShow) {
    const std::vector<Layout> all = layouts();
    const Outcome mixed = removeIn(all[0], {"one thread", 1, std::nullopt});
    EXPECT_EQ(mixed.remaining, (std::vector<std::string>{"a", "a/mine", ""}));
    EXPECT_TRUE(mixed.failures.has_value());
    const Outcome linked = removeIn(all[1], {"one thread", 1, std::nullopt});
    EXPECT_FALSE(linked.failures.has_value());
    EXPECT_TRUE(linked.remaining.empty());
    const Outcome twice = removeIn(all[2], {"one thread", 1, std::nullopt});
    // The directory logged as a file stays as a failure; its own item
    // takes it later.
    EXPECT_TRUE(twice.remaining.empty());
    EXPECT_TRUE(twice.failures.has_value());
    const Outcome retry = removeIn(all[3], {"one thread", 1, std::nullopt});
    EXPECT_EQ(retry.remaining, (std::vector<std::string>{"b/alias", "b", "install.log"}));
}

// A stop request ends the removal on every thread before its next item:
// the items left in the Logger are exactly those not attempted, and the
// sink heard of every attempted one, in log order.
TEST_F(ParallelRemovalTest, StopLeavesExactlyWhatNoThreadAttempted) {
    for (const int allowed : {0, 1, 7, 40, 119}) {
        SCOPED_TRACE(allowed);
        TempDir dir;
        Logger logger(L"P");
        std::vector<std::string> files;
        for (int d = 0; d < 6; ++d) {
            const std::string directory = "d" + std::to_string(d);
            makeFiles(dir, directory, 20);
            for (int i = 0; i < 20; ++i) {
                files.push_back(dir / (directory + "/f" + std::to_string(i)));
                logger.addItem(KindFile, widen(files.back()), 1);
            }
        }
        TranscriptSink sink(widen(dir.path()));
        sink.limited = true;
        sink.allowed = allowed;
        seams::removalThreads = 4;
        EXPECT_EQ(logger.rollback(&sink), std::nullopt);
        seams::removalThreads = 0;
        int present = 0;
        for (const std::string& file : files) {
            present += pathExists(file) ? 1 : 0;
        }
        EXPECT_EQ(logger.getItemCount(), present);
        for (const LogItem& item : logger.getItems()) {
            EXPECT_TRUE(pathExists(toNative(item.path))) << toNative(item.path);
        }
        int begun = 0;
        for (const std::wstring& call : sink.calls) {
            begun += call.starts_with(L"begin ") ? 1 : 0;
        }
        EXPECT_EQ(begun, 120 - present);
        EXPECT_LE(begun, allowed);
    }
}

TEST(ParallelRemovalThreads, WithinTheBound) {
    EXPECT_GE(ParallelRemoval::threads(), 1u);
    EXPECT_LE(ParallelRemoval::threads(), ParallelRemoval::kMaxThreads);
    seams::removalThreads = 64;
    EXPECT_EQ(ParallelRemoval::threads(), ParallelRemoval::kMaxThreads);
    seams::removalThreads = 0;
}

}  // namespace
}  // namespace uninstall
