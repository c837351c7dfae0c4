// SPDX-License-Identifier: MIT
// What a run as root refuses to trust: a log, a product directory or a hook
// library that a user other than root could change. Such a user could make
// root remove or load whatever they chose, so the run stops before anything
// is removed, naming the first such path (see ownership.h for the rule).
#pragma once

#include <string>

#include "util/unix/handles.h"
#include "util/unix/xstring_md.h"

namespace uninstall {

class Directory;
class File;

// For a run as root (the caller asks): throws FatalError 750 naming the
// first path that a user other than root could change among `log` (judged
// through its open descriptor), the directories above it, `directory` (the
// executable's, which names the log and holds the items logged by relative
// path) and those above it, and `hookLibrary` (when not null) if it is named
// with a '/', its bytes written in `hookForm`. Such a library is opened here
// and judged through that descriptor, which is returned for loading it; one
// that does not exist is refused by its own path. Returns an invalid
// descriptor when there is no such library.
UniqueFd refuseWritableByOthers(const File& log, const Directory& directory,
                                const std::wstring* hookLibrary, NameForm hookForm);

}  // namespace uninstall
