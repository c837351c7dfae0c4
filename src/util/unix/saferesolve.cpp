// SPDX-License-Identifier: MIT
#include "util/unix/saferesolve.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "util/unix/ownership.h"

namespace uninstall {

namespace {

// Walks an absolute path to the directory holding its last component, opening each directory
// relative to the descriptor before it and judging who may change it. locate chooses an anchor
// ("/" or the start directory), keeps the levels shared with the previous path and descends
// through the rest; descend and follow call each other where a component is a symbolic link. Two
// judgements travel along: `untrusted` covers the whole way so far, while `othersAdd` concerns
// only the directory just reached. Descriptors passed as plain ints are borrowed, so their owner
// has to stay alive until the next step is open.
constexpr int kWalkFlags = O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;

// The next component of `text` from `at` on, skipping separators; empty at
// the end.
std::string_view nextComponent(std::string_view text, std::size_t& at) {
    // Repeated separators count as one: "usr//lib" gives "usr" with `at` 3, then "lib" with `at`
    // 8, then an empty view, which ends the callers' loops.
    while (at < text.size() && text[at] == '/') {
        ++at;
    }
    const std::size_t begin = at;
    while (at < text.size() && text[at] != '/') {
        ++at;
    }
    return text.substr(begin, at - begin);
}

}  // namespace

// Locates the parent by the resolver's rules first and then opens the last component from it; if
// either part fails, the kernel resolves the whole path instead.
StartDirectory StartDirectory::open(const std::string& nativePath, uid_t trusted) {
    StartDirectory start;
    start.nativePath = nativePath;
    TrustedResolver resolver(trusted);
    const Place place = resolver.locate(nativePath);
    if (place.reach == Reach::Found) {
        // `place.directory` belongs to the local resolver, so the directory gets a descriptor of
        // its own here. A last component that is itself a link is refused by O_NOFOLLOW and goes
        // to the fallback.
        start.descriptor = UniqueFd(::openat(place.directory, place.name, kWalkFlags));
        struct stat st;
        if (start.descriptor.valid() && ::fstat(start.descriptor.get(), &st) == 0) {
            const Ground ground = groundOf(st, trusted);
            start.untrusted = place.untrusted || ground == Ground::OthersChange;
            start.othersAdd = ground == Ground::OthersAdd;
            start.linked = place.linked;
            return start;
        }
    }
    // Also the way taken for "/", which has no last component. Nothing is known about the links
    // the kernel followed, so the worst is assumed; `othersAdd` can stay false because `untrusted`
    // alone already stops descend from following links.
    start.descriptor = UniqueFd(::open(nativePath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    start.untrusted = true;
    start.linked = true;
    return start;
}

// A start of "/" is dropped because its prefix test in locate would want a second '/' after the
// first, which a normalised path does not have; such paths begin at `root` anyway.
TrustedResolver::TrustedResolver(uid_t trusted, const StartDirectory* start)
    : trusted(trusted),
      start(start && start->descriptor.valid() && start->nativePath != "/" ? start : nullptr),
      root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)) {
    // errno is saved before the fstat below can change it; locate reports it on later calls.
    rootError = root.valid() ? 0 : errno;
    struct stat st;
    const bool known = root.valid() && ::fstat(root.get(), &st) == 0;
    // A root that cannot be examined counts as changeable by others, so no link is followed below
    // it.
    const Ground ground = known ? groundOf(st, trusted) : Ground::OthersChange;
    rootUntrusted = ground == Ground::OthersChange;
    rootOthersAdd = ground == Ground::OthersAdd;
}

int TrustedResolver::anchorDescriptor() const {
    // `anchor` becomes 1 only in locate, and only when `start` is not null.
    return anchor == 1 ? start->descriptor.get() : root.get();
}

bool TrustedResolver::anchorUntrusted() const {
    return anchor == 1 ? start->untrusted : rootUntrusted;
}

bool TrustedResolver::anchorOthersAdd() const {
    return anchor == 1 ? start->othersAdd : rootOthersAdd;
}

bool TrustedResolver::anchorLinked() const {
    return anchor == 1 && start->linked;
}

void TrustedResolver::forget() {
    levels.clear();
    // -1 equals neither anchor locate can want, so its next call sets the anchor anew. `root`
    // stays open.
    anchor = -1;
}

TrustedResolver::Step TrustedResolver::judged(UniqueFd descriptor, bool untrusted) const {
    struct stat st;
    // Asks the descriptor, not the name, so the judgement holds for the directory actually opened
    // even if the name is changed meanwhile.
    if (::fstat(descriptor.get(), &st) != 0) {
        return Step{Reach::Failed, {}, false, false, errno};
    }
    // `untrusted` is only ever added to: trusted ground below changeable ground stays untrusted.
    const Ground ground = groundOf(st, trusted);
    return Step{Reach::Found, std::move(descriptor), untrusted || ground == Ground::OthersChange,
                ground == Ground::OthersAdd, 0};
}

TrustedResolver::Step TrustedResolver::descend(int directory, bool untrusted, bool othersAdd,
                                               std::string_view name, int& links) {
    // openat needs a terminating NUL, which a view into a longer path lacks.
    const std::string component(name);
    UniqueFd opened(::openat(directory, component.c_str(), kWalkFlags));
    struct stat st;
    if (opened.valid()) {
        return judged(std::move(opened), untrusted);
    }
    const int error = errno;
    if (error == ENOENT) {
        return Step{Reach::Gone, {}, false, false, error};
    }
    // ENOTDIR and ELOOP are what a link or a plain file gives under the walk flags; the lstat-like
    // look below tells them apart.
    if (error != ENOTDIR && error != ELOOP) {
        return Step{Reach::Failed, {}, false, false, error};
    }
    if (::fstatat(directory, component.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return Step{errno == ENOENT ? Reach::Gone : Reach::Failed, {}, false, false, errno};
    }
    if (!S_ISLNK(st.st_mode)) {
        // Not a directory: nothing can lie below it.
        return Step{Reach::Gone, {}, false, false, ENOTDIR};
    }
    // Above the link nobody else could change anything, nobody else owns
    // the link, and nobody else could have put it where it is (its
    // directory takes no names from others): only then does it say where
    // to go.
    const Ground holder = othersAdd ? Ground::OthersAdd : Ground::Trusted;
    if (untrusted || groundOf(st, trusted) != Ground::Trusted || !placedByTrusted(holder, st)) {
        return Step{Reach::Untrusted, {}, false, false, 0};
    }
    // The count is shared by reference through nested links, which bounds the recursion: from 40,
    // the fortieth link leaves 0 and the next one fails, so a link to itself ends here.
    if (--links < 0) {
        return Step{Reach::Failed, {}, false, false, ELOOP};
    }
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(directory, component.c_str(), target, sizeof target);
    if (length < 0) {
        return Step{Reach::Failed, {}, false, false, errno};
    }
    // A full buffer may hold a cut target, and following part of a path would lead elsewhere.
    if (static_cast<std::size_t>(length) == sizeof target) {
        return Step{Reach::Failed, {}, false, false, ENAMETOOLONG};
    }
    // A relative target starts from the link's own directory, not from the directory the walk
    // began at.
    Step step = follow(directory, untrusted,
                       std::string_view(target, static_cast<std::size_t>(length)), links);
    step.linked = true;
    return step;
}

// Walks the target as a path of its own, sending names through descend so that links inside it
// meet the same rules. From /usr/bin, "../lib/x" opens /usr, then lib, then x.
TrustedResolver::Step TrustedResolver::follow(int directory, bool untrusted,
                                              std::string_view target, int& links) {
    if (target.empty()) {
        return Step{Reach::Gone, {}, false, false, ENOENT};
    }
    int current = directory;
    // The link's own directory takes no names from others: it was followed.
    bool othersAdd = false;
    if (target.front() == '/') {
        current = root.get();
        untrusted = rootUntrusted;
        othersAdd = rootOthersAdd;
    }
    UniqueFd held;
    std::size_t at = 0;
    for (std::string_view name = nextComponent(target, at); !name.empty();
         name = nextComponent(target, at)) {
        if (name == ".") {
            continue;
        }
        Step step;
        if (name == "..") {
            // The parent is judged like any other directory, and climbing does not clear
            // `untrusted`.
            UniqueFd parent(::openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!parent.valid()) {
                return Step{Reach::Failed, {}, false, false, errno};
            }
            step = judged(std::move(parent), untrusted);
        } else {
            step = descend(current, untrusted, othersAdd, name, links);
        }
        if (step.reach != Reach::Found) {
            return step;
        }
        // The previous directory is released only now, after the step relative to it is done;
        // `current` must then be taken from the new owner.
        held = std::move(step.descriptor);
        current = held.get();
        untrusted = step.untrusted;
        othersAdd = step.othersAdd;
    }
    if (!held.valid()) {
        // "/" or "." alone: the directory itself, held on its own.
        held = UniqueFd(::openat(current, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!held.valid()) {
            return Step{Reach::Failed, {}, false, false, errno};
        }
    }
    return Step{Reach::Found, std::move(held), untrusted, othersAdd, 0};
}

// Goes back to the nearest level still open, or to the anchor, and walks down again by the stored
// names. Only the directory at `level` is handed back; levels in between stay closed. With 30
// levels, 0 to 5 are closed, so reopening level 2 starts at the anchor.
TrustedResolver::Step TrustedResolver::reopen(std::size_t level) {
    std::size_t from = level;
    while (from > 0 && !levels[from - 1].descriptor.valid()) {
        --from;
    }
    int current = from == 0 ? anchorDescriptor() : levels[from - 1].descriptor.get();
    bool untrusted = from == 0 ? anchorUntrusted() : levels[from - 1].untrusted;
    bool othersAdd = from == 0 ? anchorOthersAdd() : levels[from - 1].othersAdd;
    bool linked = from == 0 ? anchorLinked() : levels[from - 1].linked;
    int links = kMaxLinks;
    UniqueFd held;
    for (std::size_t i = from; i <= level; ++i) {
        Step step = descend(current, untrusted, othersAdd, levels[i].name, links);
        if (step.reach != Reach::Found) {
            return step;
        }
        held = std::move(step.descriptor);
        current = held.get();
        untrusted = step.untrusted;
        othersAdd = step.othersAdd;
        linked = linked || step.linked;
    }
    return Step{Reach::Found, std::move(held), untrusted, othersAdd, 0, linked};
}

Place TrustedResolver::locate(const std::string& nativePath) {
    if (nativePath.empty() || nativePath.front() != '/') {
        return Place{Reach::Failed, -1, nullptr, EINVAL};
    }
    if (!root.valid()) {
        return Place{Reach::Failed, -1, nullptr, rootError};
    }
    const std::string_view path(nativePath);
    std::string_view rest = path.substr(1);
    int wanted = 0;
    if (start != nullptr) {
        const std::string& base = start->nativePath;
        // With base "/home/u", "/home/u/a/b" leaves "a/b", while "/home/u2/x" fails the '/' test.
        // The base itself is too short and is walked from "/".
        if (path.size() > base.size() + 1 && path.compare(0, base.size(), base) == 0 &&
            path[base.size()] == '/') {
            wanted = 1;
            rest = path.substr(base.size() + 1);
        }
    }
    const std::size_t lastSlash = rest.rfind('/');
    const std::string_view last =
        lastSlash == std::string_view::npos ? rest : rest.substr(lastSlash + 1);
    if (last.empty()) {
        return Place{Reach::Failed, -1, nullptr, EBUSY};
    }
    const std::string_view directories =
        lastSlash == std::string_view::npos ? std::string_view() : rest.substr(0, lastSlash);
    // Stored names are relative to their anchor, so they cannot be compared under another one.
    if (wanted != anchor) {
        levels.clear();
        anchor = wanted;
    }

    // Keep the levels this path shares with the last one.
    std::size_t at = 0;
    std::size_t kept = 0;
    std::string_view name = nextComponent(directories, at);
    // After "usr/share/doc", the directories "usr/share/man" keep two levels and leave `name` at
    // "man", where the walk below resumes. A kept level that is still open is used as first
    // judged.
    while (kept < levels.size() && !name.empty() && levels[kept].name == name) {
        ++kept;
        name = nextComponent(directories, at);
    }
    levels.resize(kept);

    int current = anchorDescriptor();
    bool untrusted = anchorUntrusted();
    bool othersAdd = anchorOthersAdd();
    bool linked = anchorLinked();
    if (kept > 0) {
        Level& level = levels.back();
        if (!level.descriptor.valid()) {
            Step step = reopen(kept - 1);
            if (step.reach != Reach::Found) {
                // Drops the level that can no longer be reached; those above it remain for the
                // next path.
                levels.resize(kept - 1);
                return Place{step.reach, -1, nullptr, step.error};
            }
            // What the name leads to now may be another directory than the
            // first walk found: it is judged afresh.
            level.descriptor = std::move(step.descriptor);
            level.untrusted = step.untrusted;
            level.othersAdd = step.othersAdd;
            level.linked = step.linked;
        }
        current = level.descriptor.get();
        untrusted = level.untrusted;
        othersAdd = level.othersAdd;
        linked = level.linked;
    }
    int links = kMaxLinks;
    for (; !name.empty(); name = nextComponent(directories, at)) {
        // On failure, the levels already pushed stay and can serve the next path.
        Step step = descend(current, untrusted, othersAdd, name, links);
        if (step.reach != Reach::Found) {
            return Place{step.reach, -1, nullptr, step.error};
        }
        // Gathered over the whole way, so that a kept level can restore it without looking at
        // those above.
        linked = linked || step.linked;
        levels.push_back(Level{std::string(name), std::move(step.descriptor), step.untrusted,
                               step.othersAdd, linked});
        // Twenty-five levels close index 0, thirty close index 5: the deepest 24 stay open, among
        // them the one `current` is about to use.
        if (levels.size() > kHeldDirectories) {
            // Far from the end a level is seldom needed again; reopened
            // from the nearest held one when it is.
            levels[levels.size() - 1 - kHeldDirectories].descriptor.close();
        }
        current = levels.back().descriptor.get();
        untrusted = levels.back().untrusted;
        othersAdd = levels.back().othersAdd;
    }
    // `last` is the tail of `nativePath`, so its data ends with that string's NUL and can serve as
    // a C string.
    return Place{Reach::Found, current, last.data(), 0, untrusted, linked};
}

}  // namespace uninstall
