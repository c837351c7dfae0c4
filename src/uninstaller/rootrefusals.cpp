// SPDX-License-Identifier: MIT
#include "uninstaller/rootrefusals.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>

#include "util/exception.h"
#include "util/file.h"
#include "util/messages.h"
#include "util/unix/messages_md.h"
#include "util/unix/ownership.h"

namespace uninstall {

namespace {

// The path named in a refusal, as the user's locale shows it; a name it
// cannot decode still names the place, its odd bytes as '?'.
std::wstring displayedPath(const std::string& nativePath) {
    return displayable(shownFileName(nativePath));
}

void refuseIfForeignWritable(const std::string& nativePath) {
    if (std::optional<std::string> offender = findForeignWritable(nativePath, ::geteuid())) {
        throw FatalError(msg::UntrustedPath, displayedPath(*offender));
    }
}

void refuseIfForeignWritable(int fd, const std::string& nativePath) {
    if (std::optional<std::string> offender = findForeignWritable(fd, nativePath, ::geteuid())) {
        throw FatalError(msg::UntrustedPath, displayedPath(*offender));
    }
}

}  // namespace

UniqueFd refuseWritableByOthers(const File& log, const Directory& directory,
                                const std::wstring* hookLibrary, NameForm hookForm) {
    refuseIfForeignWritable(log.getDescriptor(), log.getNativePath());
    // The log may be a link to a file elsewhere; the directory that names it
    // (and holds the items logged by relative path) counts as well.
    refuseIfForeignWritable(directory.getNativePath());
    // A bare name is searched by the loader in the system's places; anything
    // with a slash is opened as given, a relative one from the executable's
    // directory, which is current when the hook is loaded.
    if (hookLibrary == nullptr || hookLibrary->find(L'/') == std::wstring::npos) {
        return {};
    }
    std::string path = pathToNative(*hookLibrary, hookForm);
    if (path.front() != '/') {
        path = directory.getNativePath() + "/" + path;
    }
    // The library is opened here and loaded later through this very
    // descriptor. One that does not exist is refused wherever it would
    // appear: even a sticky directory lets others create a new name, and a
    // name that is missing now is theirs to make.
    UniqueFd library(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!library.valid()) {
        throw FatalError(msg::UntrustedPath, displayedPath(path));
    }
    refuseIfForeignWritable(library.get(), path);
    return library;
}

}  // namespace uninstall
