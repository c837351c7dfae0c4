// SPDX-License-Identifier: MIT
#include "uninstaller/unix/interrupts.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include "uninstaller/unix/progress.h"

namespace uninstall {
namespace {

// Checks that InterruptCatcher records SIGINT, SIGTERM and SIGHUP while it lives, that
// InterruptsBlocked masks them for threads created under it, and that RemovalProgress passes on
// stop queries and drawing. Dispositions belong to the whole process, so the fixture saves them
// before each signal test and restores them afterwards. This helper passes a null new action,
// which makes sigaction only read the current one.
struct sigaction dispositionOf(int signal) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    return current;
}

// Every case puts the runner's dispositions back as it found them.
class InterruptsTest : public testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            sigaction(kSignals[i], nullptr, &saved[i]);
        }
    }
    void TearDown() override {
        for (int i = 0; i < 3; ++i) {
            sigaction(kSignals[i], &saved[i], nullptr);
        }
    }

    // saved[i] belongs to kSignals[i]; the array sizes and the loop bounds in the fixture must
    // change together.
    static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction saved[3];
};

TEST_F(InterruptsTest, ASignalIsRecordedInsteadOfEndingTheProcess) {
    for (int signal : kSignals) {
        InterruptCatcher catcher;
        // The catcher is new in each pass, so a request recorded in the pass before must not carry
        // over.
        EXPECT_FALSE(InterruptCatcher::requested()) << signal;
        // raise() returns only after the handler has run on this thread, so the record can be
        // checked at once.
        ASSERT_EQ(::raise(signal), 0);
        EXPECT_TRUE(InterruptCatcher::requested()) << signal;
        // Not reset by the first delivery.
        EXPECT_NE(dispositionOf(signal).sa_handler, SIG_DFL) << signal;
    }
}

TEST_F(InterruptsTest, DispositionsComeBackAndIgnoredOnesStayIgnored) {
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGTERM, SIG_DFL);
    {
        InterruptCatcher catcher;
        // An ignored signal keeps SIG_IGN, so the SIGHUP raised below records nothing.
        EXPECT_EQ(dispositionOf(SIGHUP).sa_handler, SIG_IGN);
        EXPECT_NE(dispositionOf(SIGTERM).sa_handler, SIG_DFL);
        ::raise(SIGHUP);
        EXPECT_FALSE(InterruptCatcher::requested());
    }
    EXPECT_EQ(dispositionOf(SIGHUP).sa_handler, SIG_IGN);
    EXPECT_EQ(dispositionOf(SIGTERM).sa_handler, SIG_DFL);
}

TEST_F(InterruptsTest, ThreadsStartedWhileBlockedInheritTheMask) {
    sigset_t inherited;
    pthread_t thread;
    {
        // A thread takes its mask from its creator at creation, so only the pthread_create call
        // has to lie within this scope.
        InterruptsBlocked blocked;
        ASSERT_EQ(pthread_create(
                      &thread, nullptr,
                      [](void* mask) -> void* {
                          // With a null set the call changes nothing and only stores the current
                          // mask, whatever the first argument says.
                          pthread_sigmask(SIG_BLOCK, nullptr, static_cast<sigset_t*>(mask));
                          return nullptr;
                      },
                      &inherited),
                  0);
    }
    // The join makes the mask ready to read and keeps the local variable alive until the thread
    // has written it.
    pthread_join(thread, nullptr);
    sigset_t own;
    pthread_sigmask(SIG_BLOCK, nullptr, &own);
    for (int signal : kSignals) {
        EXPECT_EQ(sigismember(&inherited, signal), 1) << signal;
        EXPECT_EQ(sigismember(&own, signal), 0) << signal;
    }
}

TEST(RemovalProgressTest, AnswersTheStopQuestionFromItsQuery) {
    bool stop = false;
    // The flag is captured by reference, so the later change is seen by the next query. Without a
    // terminal line the drawing calls have nothing to draw on.
    RemovalProgress progress(nullptr, [&stop] { return stop; });
    progress.setTotal(2, 0);
    progress.beginStep(1, 1, L"/x");
    progress.endStep(1, 0);
    progress.erase();
    EXPECT_FALSE(progress.stopRequested());
    stop = true;
    EXPECT_TRUE(progress.stopRequested());
    // Without a query the answer is no.
    EXPECT_FALSE(RemovalProgress(nullptr, nullptr).stopRequested());
}

TEST(RemovalProgressTest, ForwardsToTheTerminalLine) {
    std::string output;
    TerminalProgress terminal([&output](std::string_view text) { output += text; },
                              [] { return std::chrono::steady_clock::time_point{}; }, 4);
    RemovalProgress progress(&terminal, nullptr);
    progress.setTotal(1, 0);
    progress.beginStep(1, 1, L"/x");
    progress.endStep(1, 0);
    EXPECT_EQ(output, "\r[####] 1/1");
    progress.erase();
    // Erasing overwrites exactly the drawn width: "[####] 1/1" has 6 + 1 + 3 = 10 characters.
    EXPECT_EQ(output, "\r[####] 1/1\r" + std::string(10, ' ') + "\r");
}

}  // namespace
}  // namespace uninstall
