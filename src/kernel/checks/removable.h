// SPDX-License-Identifier: MIT
// The removability check's filter: which logged items the removal would
// certainly fail on, and why. Main thread only.
#pragma once

#include <string>
#include <string_view>

#include "kernel/checks/filter.h"
#include "kernel/checks/itemlookup.h"
#include "kernel/checks/statusprefetch.h"

namespace uninstall {

// Items the removal would certainly fail on, with why: the item is
// immutable or append-only; its directory is, or lies on a read-only file
// system, or (for an unprivileged run) does not grant write and search
// permission, or is sticky and neither it nor the item belongs to the user;
// or the item itself is not writable (access(W_OK), decided from its status
// where mode and owner settle it). An item that cannot be looked up for any
// reason but that it does not exist (no search permission on the way, an
// I/O error, a name too long) is found too, with the system's reason: the
// check never takes what it cannot see for absent. A path too long for the
// system to take whole is looked up one component at a time, as the
// removal walks it. A symbolic link is judged only by its
// directory: the removal never touches its target. At most one status query
// per item, none where the running check's pass has just made it and found
// the item; what a directory says is read once per directory.
class UnDeletableFilter : public Filter {
  public:
    void beginPass() override;
    using Filter::matches;
    int matches(std::wstring_view path, NameForm form) override;
    std::wstring describe(std::wstring_view path) override;
    // With the reason named also where the line gives the path alone.
    void record(std::wstring_view path, const std::wstring& line) override;
    // The first pass takes the items' statuses from `statuses` (borrowed),
    // recorded by the check just before; later passes query them anew.
    void useStatuses(ItemStatuses* statuses) { recorded = statuses; }

  private:
    // The item's status: the one the running check's last pass recorded, or
    // a fresh query (one component at a time where the whole path is too
    // long, moving `place`). False when the query failed, `error` saying
    // why.
    bool statusOf(std::wstring_view path, const std::string& native,
                  ParentDirectory::Location& place, ItemStatuses::Status& status);
    // 1 when the item with `status` at `place` cannot be removed, `reason`
    // saying why (0: it is not writable).
    int judge(const ItemStatuses::Status& status, const ParentDirectory::Location& place);
    // Where `native` lies when the whole path is too long to name: the
    // place `parent` then holds, or an error (a nonzero errno; ENOENT when
    // it is not there).
    int locateLong(const std::string& native, ParentDirectory::Location& location);

    // The item in hand, made normal and native, kept from item to item for
    // their memory.
    std::wstring normalPath;
    std::string nativePath;
    ParentDirectory parent;
    ItemStatuses* recorded = nullptr;
    bool firstPass = true;
    int reason = 0;  // a message id, or 0 for "not writable"
    int error = 0;   // with reason 0: the errno of a lookup that failed
};

}  // namespace uninstall
