// SPDX-License-Identifier: MIT
#include "uninstaller/unix/interrupts.h"

#include <pthread.h>

#include <atomic>

namespace uninstall {

namespace {

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Written by the handler, read by the removal thread: it must be lock-free
// to be touched from a signal handler at all.
std::atomic<int> interruptSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void recordInterrupt(int signal) {
    interruptSignal.store(signal, std::memory_order_relaxed);
}

sigset_t interruptSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kInterruptSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

}  // namespace

InterruptCatcher::InterruptCatcher() {
    interruptSignal.store(0);
    static_assert(sizeof kInterruptSignals / sizeof kInterruptSignals[0] == kSignalCount);
    for (int i = 0; i < kSignalCount; ++i) {
        sigaction(kInterruptSignals[i], nullptr, &previous[i]);
        if (previous[i].sa_handler == SIG_IGN && (previous[i].sa_flags & SA_SIGINFO) == 0) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = recordInterrupt;
        // While one interrupt is recorded the others wait: nothing more to do.
        action.sa_mask = interruptSet();
        action.sa_flags = SA_RESTART;
        sigaction(kInterruptSignals[i], &action, nullptr);
    }
}

InterruptCatcher::~InterruptCatcher() {
    for (int i = 0; i < kSignalCount; ++i) {
        sigaction(kInterruptSignals[i], &previous[i], nullptr);
    }
}

bool InterruptCatcher::requested() {
    return interruptSignal.load(std::memory_order_relaxed) != 0;
}

InterruptsBlocked::InterruptsBlocked() {
    const sigset_t set = interruptSet();
    pthread_sigmask(SIG_BLOCK, &set, &previous);
}

InterruptsBlocked::~InterruptsBlocked() {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace uninstall
