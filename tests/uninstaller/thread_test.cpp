// SPDX-License-Identifier: MIT
#include "uninstaller/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <string>

#include "kernel/logger.h"
#include "toolkit.h"
#include "uninstaller/uninstaller.h"
#include "util/language.h"

namespace uninstall {
namespace {

namespace fs = std::filesystem;

// Runs Thread, its entry routine and RollbackerThread, which removes the logged items on a thread
// of its own. RecordingThread notes whether and where its body ran. The rollback tests put files
// on disk, log them in the Logger held by theLogger, then start the thread and join it. Results
// may be read only after join(), because the objects' fields are written by the other thread
// without a lock.
class RecordingThread : public Thread {
  public:
    void run() override {
        ran = true;
        ranOn = pthread_self();
    }
    bool ran = false;
    pthread_t ranOn{};
};

TEST(Thread, RunsTheBodyOnAThreadOfItsOwn) {
    RecordingThread thread;
    thread.start();
    EXPECT_EQ(thread.join(), 0);
    EXPECT_TRUE(thread.ran);
    // pthread_t is opaque, so identities are compared with pthread_equal and not with ==.
    EXPECT_FALSE(pthread_equal(thread.ranOn, pthread_self()));
}

TEST(Thread, EntryRoutineRunsTheObjectAndReturnsNull) {
    RecordingThread thread;
    // The routine is called directly on the test's own thread, so neither start() nor join() is
    // involved.
    EXPECT_EQ(threadEntry(&thread), nullptr);
    EXPECT_TRUE(thread.ran);
}

// A scratch directory and a Logger in the process-wide slot, both gone
// afterwards.
class RollbackerThreadTest : public testing::Test {
  protected:
    void SetUp() override {
        selectLanguage(lang::English);
        theLogger = std::make_unique<Logger>(L"Foo");
    }
    void TearDown() override { theLogger.reset(); }

    // Creates the item on disk and logs it under its full path. A parent directory must already
    // exist, and a kind other than file or directory is logged without creating anything.
    std::wstring add(const char* name, int kind = KindFile) {
        fs::path path = dir / name;
        if (kind == KindFile) {
            std::ofstream(path) << "x";
        } else if (kind == KindDirectory) {
            fs::create_directory(path);
        }
        std::wstring wide = path.wstring();
        theLogger->addItem(kind, wide, 1);
        return wide;
    }

    test::TempDir temp{"rollbacker"};
    // Initialised from temp, so it must stay declared after it: members are initialised in
    // declaration order.
    const fs::path dir = temp.path();
};

TEST_F(RollbackerThreadTest, RemovesEveryItemAndReportsNothing) {
    fs::create_directory(dir / "sub");
    add("sub/a");
    add("b");
    // Items are removed in the order they were logged. The directory comes after "sub/a", because
    // it can only be deleted once it is empty.
    theLogger->addItem(KindDirectory, (dir / "sub").wstring(), 1);

    RollbackerThread thread;
    testing::internal::CaptureStdout();
    thread.start();
    thread.join();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(thread.failedWithException());
    EXPECT_FALSE(thread.getFailureText().has_value());
    EXPECT_FALSE(fs::exists(dir / "sub"));
    EXPECT_FALSE(fs::exists(dir / "b"));
    EXPECT_EQ(theLogger->getItemCount(), 0);
}

TEST_F(RollbackerThreadTest, HandsBackTheItemsLeftInPlace) {
    add("full", KindDirectory);
    // This file is not logged, so the rollback leaves it and the directory "full" cannot be
    // removed. The temporary stream closes, and so writes, at the end of the statement.
    std::ofstream(dir / "full" / "inside") << "x";
    add("gone");

    RollbackerThread thread;
    thread.start();
    thread.join();
    EXPECT_FALSE(thread.failedWithException());
    ASSERT_TRUE(thread.getFailureText().has_value());
    EXPECT_EQ(*thread.getFailureText(),
              L"Unable to delete directory " + (dir / "full").wstring() +
                  L"\r\n  directory not empty: first remaining entry 'inside'\r\n");
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

TEST_F(RollbackerThreadTest, PrintsAnExceptionAndKeepsTheRest) {
    add("first");
    // Removing this kind of item raises an assertion. Standing between two files, it shows that
    // the rollback stops there: "first" is already gone and "second" is never reached.
    theLogger->addItem(KindRegistryKey, L"HKEY_LOCAL_MACHINE\\Software", 1);
    add("second");

    RollbackerThread thread;
    // Capturing has to begin before start(), since the other thread may print at once.
    testing::internal::CaptureStdout();
    thread.start();
    thread.join();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Severe error: ASSERT: file src/kernel/logger, line 550\n");
    EXPECT_TRUE(thread.failedWithException());
    EXPECT_FALSE(thread.getFailureText().has_value());
    EXPECT_FALSE(fs::exists(dir / "first"));
    EXPECT_TRUE(fs::exists(dir / "second"));
}

TEST_F(RollbackerThreadTest, ReportsAMissingLoggerAsAnAssertion) {
    // The thread finds its work through this slot alone. The second reset in TearDown does nothing
    // on an empty pointer.
    theLogger.reset();
    RollbackerThread thread;
    testing::internal::CaptureStdout();
    thread.start();
    thread.join();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Severe error: ASSERT: file src/uninstaller/thread, line 71\n");
    EXPECT_TRUE(thread.failedWithException());
}

}  // namespace
}  // namespace uninstall
