// SPDX-License-Identifier: MIT
// Interrupt requests during the removal.
//
// Before the removal starts, SIGINT, SIGTERM and SIGHUP keep whatever the
// program inherited: by default they end the run at once, and nothing has
// been removed yet. Once items are being removed, ending the process between
// two system calls would leave the user without a word about what is left, so
// the driver installs an InterruptCatcher just before the removal starts: a
// signal then only sets a flag, which the removal asks before each item, and
// the run reports how many items stayed.
//
// A signal that the parent set to be ignored (SIG_IGN, inherited through
// exec, as nohup does for SIGHUP) stays ignored throughout.
//
// Ownership: at most one InterruptCatcher exists at a time; it owns the
// process's dispositions of the three signals for its lifetime and puts the
// previous ones back when destroyed. The flag is process-wide.
#pragma once

#include <signal.h>

namespace uninstall {

class InterruptCatcher {
  public:
    // Clears the flag and installs the flag-setting handler (restarting
    // interrupted system calls, not reset after the first delivery) for each
    // of the three signals that is not ignored.
    InterruptCatcher();
    // Restores the dispositions found by the constructor.
    ~InterruptCatcher();
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;

    // Whether one of the signals arrived since the last catcher was
    // installed. Safe from any thread.
    static bool requested();

  private:
    static constexpr int kSignalCount = 3;
    struct sigaction previous[kSignalCount];
};

// Blocks the three interrupt signals in the calling thread while it lives.
// A thread created meanwhile inherits the mask: the removal thread is started
// under one, so that the handler always runs on the main thread (which only
// waits for the removal) and never interrupts a removal's system call.
class InterruptsBlocked {
  public:
    InterruptsBlocked();
    ~InterruptsBlocked();
    InterruptsBlocked(const InterruptsBlocked&) = delete;
    InterruptsBlocked& operator=(const InterruptsBlocked&) = delete;

  private:
    sigset_t previous;
};

}  // namespace uninstall
