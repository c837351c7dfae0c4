// SPDX-License-Identifier: MIT
#include "uninstaller/loglock.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

namespace uninstall {

bool lockForRemoval(int logFd) {
    // Taken without waiting, since a second run has nothing to do but stop.
    if (::flock(logFd, LOCK_EX | LOCK_NB) != 0) {
        return errno != EWOULDBLOCK;
    }
    // A run that held the lock until it ended may have removed the log we
    // opened before: that removal is over, and this one has nothing left
    // to do but would find its remains.
    struct stat st;
    return ::fstat(logFd, &st) != 0 || st.st_nlink > 0;
}

bool removalInProgress(int logFd) {
    // A shared lock is refused exactly while a removal holds its exclusive
    // one, and does not stop another dry run; it goes at once.
    if (::flock(logFd, LOCK_SH | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK;
    }
    ::flock(logFd, LOCK_UN);
    return false;
}

}  // namespace uninstall
