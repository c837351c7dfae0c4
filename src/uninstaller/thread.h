// SPDX-License-Identifier: MIT
// The worker thread of the run: a small wrapper over one POSIX thread, and
// the thread the uninstaller starts to remove the logged items (which
// starts the removal's helpers on the other cores, see ParallelRemoval;
// they inherit its blocked interrupt signals).
//
// Calling order: construct, start() once, join() once, destroy. A started
// thread must be joined before its object goes away, because the running
// thread uses the object; the destructor neither joins nor detaches.
//
// Errors never cross the thread boundary: RollbackerThread catches whatever
// the rollback raises, prints it itself, and leaves the outcome in members
// that the joining thread reads after join() returns (join orders the
// accesses, so no lock is needed).
#pragma once

#include <pthread.h>

#include <optional>
#include <string>
#include <string_view>

namespace uninstall {

class RemovalProgress;

class Thread {
  public:
    Thread() = default;
    virtual ~Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // The body of the thread.
    virtual void run() = 0;

    // Creates the thread (default attributes, joinable) running run().
    // Throws FatalError 53 with 1 and the error code of pthread_create when
    // the system refuses; the exception is raised on the calling thread.
    virtual void start();

    // Waits for the thread and returns pthread_join's result (0 on success).
    virtual int join();

  private:
    pthread_t handle{};
};

// The start routine handed to pthread_create: `object` is the Thread; calls
// its run() and returns null.
void* threadEntry(void* object);

// Removes every item of the Logger in the process-wide slot theLogger (see
// uninstaller.h), which the starting thread fills before start() and reads
// again only after join().
class RollbackerThread : public Thread {
  public:
    // `progress` (borrowed, may be null) observes the removal, may stop it
    // between items, and is erased before the thread prints anything.
    explicit RollbackerThread(RemovalProgress* progress = nullptr) : progress(progress) {}

    // Runs the rollback. An exception is caught here and its text printed as
    // a severe error; the items from the failing one on stay in place.
    void run() override;

    // After join(): whether the rollback ended with an exception.
    bool failedWithException() const { return exceptionCaught; }
    // After join(): the text of that exception, absent for one that carries
    // none of ours (out of memory).
    const std::optional<std::wstring>& getExceptionText() const { return exceptionText; }
    // After join(): the text listing the items that could not be removed
    // (CR LF after each line), absent when there were none. Items that a
    // stop request left in the Logger are not in it.
    const std::optional<std::wstring>& getFailureText() const { return failureText; }

  private:
    RemovalProgress* progress;
    bool exceptionCaught = false;
    std::optional<std::wstring> exceptionText;
    std::optional<std::wstring> failureText;
};

}  // namespace uninstall
