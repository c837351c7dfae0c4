// SPDX-License-Identifier: MIT
// The removal of a log's items on every core, with the outcome of the
// removal one after the other.
//
// The log is cut into runs: the consecutive file items of one directory, and
// each directory or recursive item alone. A directory's files stay on one
// thread, in log order: removals in one directory wait for each other in the
// kernel anyway.
// Runs go to threads; a run starts only after every earlier run it could
// affect or be affected by, which is every earlier run holding an item on
// the same line of the tree (at its path, above it or below it: a file item
// may name a directory, a directory item must find its content gone, a
// recursive item takes what lies below it). Paths are compared as the
// removal spells them; a run whose directory is reached through a
// symbolic link may lie anywhere, so it waits for every earlier run and
// every later one waits for it.
//
// What the user sees does not depend on the threads: the sink's calls and
// the failure text follow the log's order (an item's turn comes once every
// item before it is dealt with); the log and the uninstaller are kept for a
// retry exactly when an earlier item stayed (an item that can be one of
// them waits for every earlier item); a stop request is asked before every
// item on every thread, and the items no thread attempted are exactly those
// left in the Logger. Each thread has a resolver of its own.
//
// Threads: one per core the process may run on, at most kMaxThreads, and no
// more than the limit on open descriptors leaves room for. On one core, for
// a log of one run, or when no second thread can be started, it leaves every
// item to the Logger's one-thread loop.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace uninstall {

class Logger;
class ProgressSink;
class TrustedResolver;

class ParallelRemoval {
  public:
    static constexpr std::size_t kMaxThreads = 4;

    // `resolver` (trusting `trusted`) is the calling thread's; the Logger's
    // start directory and keep rules are used as the one-thread loop uses
    // them.
    ParallelRemoval(Logger& logger, TrustedResolver& resolver, uid_t trusted, ProgressSink* sink)
        : logger(logger), resolver(resolver), trusted(trusted), sink(sink) {}

    // Removes items from the first on. True when it dealt with the first
    // `done` items (0 when it left them all) and the one-thread loop goes
    // on from there; false when a stop request ended the removal, and the
    // Logger then holds exactly the items not attempted. An exception
    // raised by an item passes once every thread has stopped, with the
    // Logger holding the items not attempted, the failing one among them.
    bool run(std::size_t& done);

    // The number of threads a removal uses here.
    static std::size_t threads();

  private:
    Logger& logger;
    TrustedResolver& resolver;
    uid_t trusted;
    ProgressSink* sink;
};

namespace seams {
// Called by every removal thread just before it removes the item at
// `position` (counted from the first). Null in the program; tests delay a
// thread with it.
extern void (*beforeRemoving)(std::size_t position);
// The number of threads instead of the number of cores (0: the cores).
extern std::size_t removalThreads;
// Asked before each thread is started; true makes it fail as when the
// system refuses one.
extern bool (*refuseThread)();
}  // namespace seams

}  // namespace uninstall
