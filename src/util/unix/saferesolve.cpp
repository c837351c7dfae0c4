// SPDX-License-Identifier: MIT
#include "util/unix/saferesolve.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

namespace uninstall {

namespace {

constexpr int kWalkFlags = O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;

bool foreignOwner(const struct stat& st, uid_t trusted) {
    return st.st_uid != 0 && st.st_uid != trusted;
}

// The next component of `text` from `at` on, skipping separators; empty at
// the end.
std::string_view nextComponent(std::string_view text, std::size_t& at) {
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

bool othersCanChange(const struct stat& st, uid_t trusted) {
    if (foreignOwner(st, trusted)) {
        return true;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
        return false;
    }
    // In a sticky directory others may add entries but not rename or remove
    // ours.
    return !(S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0);
}

StartDirectory StartDirectory::open(const std::string& nativePath, uid_t trusted) {
    StartDirectory start;
    start.nativePath = nativePath;
    TrustedResolver resolver(trusted);
    const Place place = resolver.locate(nativePath);
    if (place.reach == Reach::Found) {
        start.descriptor = UniqueFd(::openat(place.directory, place.name, kWalkFlags));
        struct stat st;
        if (start.descriptor.valid() && ::fstat(start.descriptor.get(), &st) == 0) {
            start.untrusted = place.untrusted || othersCanChange(st, trusted);
            return start;
        }
    }
    start.descriptor = UniqueFd(::open(nativePath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    start.untrusted = true;
    return start;
}

TrustedResolver::TrustedResolver(uid_t trusted, const StartDirectory* start)
    : trusted(trusted),
      start(start && start->descriptor.valid() && start->nativePath != "/" ? start : nullptr),
      root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)) {
    struct stat st;
    rootUntrusted = !root.valid() || ::fstat(root.get(), &st) != 0 || othersCanChange(st, trusted);
}

int TrustedResolver::anchorDescriptor() const {
    return anchor == 1 ? start->descriptor.get() : root.get();
}

void TrustedResolver::forget() {
    levels.clear();
    anchor = -1;
}

TrustedResolver::Step TrustedResolver::descend(int directory, bool untrusted, std::string_view name,
                                               int& links) {
    Step step;
    const std::string component(name);
    step.descriptor = UniqueFd(::openat(directory, component.c_str(), kWalkFlags));
    struct stat st;
    if (step.descriptor.valid()) {
        if (::fstat(step.descriptor.get(), &st) != 0) {
            return Step{Reach::Failed, {}, false, errno};
        }
        step.untrusted = untrusted || othersCanChange(st, trusted);
        return step;
    }
    const int error = errno;
    if (error == ENOENT) {
        return Step{Reach::Gone, {}, false, error};
    }
    if (error != ENOTDIR && error != ELOOP) {
        return Step{Reach::Failed, {}, false, error};
    }
    if (::fstatat(directory, component.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return Step{errno == ENOENT ? Reach::Gone : Reach::Failed, {}, false, errno};
    }
    if (!S_ISLNK(st.st_mode)) {
        // Not a directory: nothing can lie below it.
        return Step{Reach::Gone, {}, false, ENOTDIR};
    }
    // Above the link nobody else could change anything, and nobody else
    // owns the link: only then does it say where to go.
    if (untrusted || foreignOwner(st, trusted)) {
        return Step{Reach::Untrusted, {}, false, 0};
    }
    if (--links < 0) {
        return Step{Reach::Failed, {}, false, ELOOP};
    }
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(directory, component.c_str(), target, sizeof target);
    if (length < 0) {
        return Step{Reach::Failed, {}, false, errno};
    }
    if (static_cast<std::size_t>(length) == sizeof target) {
        return Step{Reach::Failed, {}, false, ENAMETOOLONG};
    }
    return follow(directory, untrusted, std::string_view(target, static_cast<std::size_t>(length)),
                  links);
}

TrustedResolver::Step TrustedResolver::follow(int directory, bool untrusted,
                                              std::string_view target, int& links) {
    if (target.empty()) {
        return Step{Reach::Gone, {}, false, ENOENT};
    }
    int current = directory;
    if (target.front() == '/') {
        current = root.get();
        untrusted = rootUntrusted;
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
            step.descriptor = UniqueFd(::openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            struct stat st;
            if (!step.descriptor.valid() || ::fstat(step.descriptor.get(), &st) != 0) {
                return Step{Reach::Failed, {}, false, errno};
            }
            step.untrusted = untrusted || othersCanChange(st, trusted);
        } else {
            step = descend(current, untrusted, name, links);
            if (step.reach != Reach::Found) {
                return step;
            }
        }
        held = std::move(step.descriptor);
        current = held.get();
        untrusted = step.untrusted;
    }
    if (!held.valid()) {
        // "/" or "." alone: the directory itself, held on its own.
        held = UniqueFd(::openat(current, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!held.valid()) {
            return Step{Reach::Failed, {}, false, errno};
        }
    }
    return Step{Reach::Found, std::move(held), untrusted, 0};
}

TrustedResolver::Step TrustedResolver::reopen(std::size_t level) {
    std::size_t from = level;
    while (from > 0 && !levels[from - 1].descriptor.valid()) {
        --from;
    }
    int current = from == 0 ? anchorDescriptor() : levels[from - 1].descriptor.get();
    bool untrusted =
        from == 0 ? (anchor == 1 ? start->untrusted : rootUntrusted) : levels[from - 1].untrusted;
    int links = kMaxLinks;
    UniqueFd held;
    for (std::size_t i = from; i <= level; ++i) {
        Step step = descend(current, untrusted, levels[i].name, links);
        if (step.reach != Reach::Found) {
            return step;
        }
        held = std::move(step.descriptor);
        current = held.get();
        untrusted = step.untrusted;
    }
    return Step{Reach::Found, std::move(held), untrusted, 0};
}

Place TrustedResolver::locate(const std::string& nativePath) {
    if (nativePath.empty() || nativePath.front() != '/') {
        return Place{Reach::Failed, -1, nullptr, EINVAL};
    }
    if (!root.valid()) {
        return Place{Reach::Failed, -1, nullptr, EBADF};
    }
    const std::string_view path(nativePath);
    std::string_view rest = path.substr(1);
    int wanted = 0;
    if (start != nullptr) {
        const std::string& base = start->nativePath;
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
    if (wanted != anchor) {
        levels.clear();
        anchor = wanted;
    }

    // Keep the levels this path shares with the last one.
    std::size_t at = 0;
    std::size_t kept = 0;
    std::string_view name = nextComponent(directories, at);
    while (kept < levels.size() && !name.empty() && levels[kept].name == name) {
        ++kept;
        name = nextComponent(directories, at);
    }
    levels.resize(kept);

    int current = anchorDescriptor();
    bool untrusted = anchor == 1 ? start->untrusted : rootUntrusted;
    if (kept > 0) {
        Level& level = levels.back();
        if (!level.descriptor.valid()) {
            Step step = reopen(kept - 1);
            if (step.reach != Reach::Found) {
                levels.resize(kept - 1);
                return Place{step.reach, -1, nullptr, step.error};
            }
            level.descriptor = std::move(step.descriptor);
        }
        current = level.descriptor.get();
        untrusted = level.untrusted;
    }
    int links = kMaxLinks;
    for (; !name.empty(); name = nextComponent(directories, at)) {
        Step step = descend(current, untrusted, name, links);
        if (step.reach != Reach::Found) {
            return Place{step.reach, -1, nullptr, step.error};
        }
        levels.push_back(Level{std::string(name), std::move(step.descriptor), step.untrusted});
        if (levels.size() > kHeldDirectories) {
            // Far from the end a level is seldom needed again; reopened
            // from the nearest held one when it is.
            levels[levels.size() - 1 - kHeldDirectories].descriptor.close();
        }
        current = levels.back().descriptor.get();
        untrusted = levels.back().untrusted;
    }
    return Place{Reach::Found, current, last.data(), 0, untrusted};
}

}  // namespace uninstall
