// SPDX-License-Identifier: MIT
// A hook that leaves a process behind that holds an exclusive lock on the
// file $HOOK_MARKER for as long as it lives, so that a test can tell when it
// is gone (the lock can be taken again). $HOOK_LINGER says how:
//   "clone"  the process is started with clone(CLONE_PARENT): it is the
//            sibling of the hook's process, not its child; the hook returns 0
//            once the process holds the lock
//   "slow"   the process is a forked child, and the hook itself then sleeps
//            for a long time (a hook still at work when the run is killed)
// Without $HOOK_MARKER the hook returns 0 at once.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kReadyPolls = 500;
constexpr long kPollNanoseconds = 10'000'000;
constexpr unsigned kSlowSeconds = 300;

// Points the standard streams at /dev/null: a process that outlives the
// run must not hold the test's pipes open as well, so that the test sees it
// outlive the run rather than wait for it.
void leaveStreams() {
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int stream = 0; stream <= 2; ++stream) {
        ::dup2(null, stream);
    }
}

// Takes the lock, says so in the file, and waits to be killed.
[[noreturn]] void holdLock(const char* marker) {
    leaveStreams();
    const int fd = ::open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
        ::_exit(1);
    }
    const char ready[] = "ready\n";
    if (::write(fd, ready, sizeof ready - 1) < 0) {
        ::_exit(1);
    }
    while (true) {
        ::pause();
    }
}

// Whether the process started holds the lock (its file is written).
bool waitUntilReady(const char* marker) {
    for (int i = 0; i < kReadyPolls; ++i) {
        struct stat st;
        if (::stat(marker, &st) == 0 && st.st_size > 0) {
            return true;
        }
        const struct timespec pause { 0, kPollNanoseconds };
        ::nanosleep(&pause, nullptr);
    }
    return false;
}

}  // namespace

extern "C" int PreUninstall() {
    const char* marker = std::getenv("HOOK_MARKER");
    const char* how = std::getenv("HOOK_LINGER");
    if (marker == nullptr || how == nullptr) {
        return 0;
    }
    const bool slow = std::strcmp(how, "slow") == 0;
    const long flags = slow ? SIGCHLD : (CLONE_PARENT | SIGCHLD);
    const long child = ::syscall(SYS_clone, flags, 0L, 0L, 0L, 0L);
    if (child < 0) {
        return 1;
    }
    if (child == 0) {
        holdLock(marker);
    }
    if (!waitUntilReady(marker)) {
        return 2;
    }
    if (slow) {
        leaveStreams();
        ::sleep(kSlowSeconds);
    }
    return 0;
}
