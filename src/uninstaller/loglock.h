// SPDX-License-Identifier: MIT
// The run's lock on its log: one removal of a product at a time. The lock
// belongs to the open log and ends with it, however the process ends, so a
// run that died never blocks the next one; a second removal stops at once,
// and a dry run only asks whether one is going on.
#pragma once

namespace uninstall {

// Takes the exclusive lock of the log open at `logFd`, without waiting, for
// as long as it stays open. False when another run holds it, or held it and
// removed the log meanwhile; true as well on a file system that cannot lock
// at all, which does not stop the run.
bool lockForRemoval(int logFd);

// Whether another run holds the exclusive lock of the log open at `logFd`
// now; takes no lasting lock and does not stop another dry run.
bool removalInProgress(int logFd);

}  // namespace uninstall
