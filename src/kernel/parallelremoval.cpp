// SPDX-License-Identifier: MIT
// The removal spread over the cores: the plan that cuts the log into runs of
// one directory's items, the order between runs, the threads that take them,
// and the hand-back of results in log order. Past 500 lines because these
// share one state under one set of rules (what may overlap, when a thread
// stops, what an interrupt or an error leaves attempted); parted, each piece
// would need the others' invariants restated beside it.
#include "kernel/parallelremoval.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kernel/keeprules.h"
#include "kernel/logger.h"
#include "kernel/rollback.h"
#include "util/exception.h"
#include "util/unix/handles.h"
#include "util/unix/saferesolve.h"

namespace uninstall {

namespace seams {
void (*beforeRemoving)(std::size_t position) = nullptr;
std::size_t removalThreads = 0;
bool (*refuseThread)() = nullptr;
}  // namespace seams

namespace {

// How far past the first run nobody has taken a thread looks for one it may
// start: enough to pass a directory item waiting for its content.
constexpr std::size_t kLookahead = 64;

constexpr std::size_t kNoPosition = std::numeric_limits<std::size_t>::max();

// Items of the first run not yet reported that its thread hands to the sink
// at once (the progress line is redrawn ten times a second at most).
constexpr std::size_t kReportBatch = 64;

// The directory part of an absolute native path ("/" for "/x").
std::string_view parentOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string_view::npos ? path.substr(0, 1)
                                                         : path.substr(0, slash);
}

std::string_view lastNameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Calls `visit` with every directory above `path` ("/", "/a", "/a/b" for
// "/a/b/c"), and with `path` itself when `withPath`.
template <typename Visit>
void forEachAncestor(std::string_view path, bool withPath, Visit visit) {
    if (path.size() > 1) {
        visit(path.substr(0, 1));
    }
    for (std::size_t slash = path.find('/', 1); slash != std::string_view::npos;
         slash = path.find('/', slash + 1)) {
        visit(path.substr(0, slash));
    }
    if (withPath) {
        visit(path);
    }
}

// Which runs hold items at a path, or below it: the last such run's number
// plus one (0: none). Paths go by a hash of their bytes; two that share one
// only make a run wait longer than it must.
class Lines {
  public:
    // Room for about `paths` paths and their directories, taken at once: a
    // table grown node by node would extend a thread's heap a page at a
    // time, a system call each.
    explicit Lines(std::size_t paths)
        : memory(paths * kBytesPerPath + kBytesPerPath), marks(&memory) {
        marks.reserve(paths + paths / 4);
    }

    // The runs before `run` an item at `path` must follow: those with an
    // item at it or below it. With `ancestors`, also those with an item at
    // a directory above it (a file run asks for its directory once).
    std::size_t conflicts(std::string_view path, std::size_t run, bool ancestors) const {
        std::size_t need = 0;
        const auto take = [&need, run](std::size_t mark) {
            if (mark <= run) {
                need = std::max(need, mark);
            }
        };
        if (const Marks* marks = find(path)) {
            take(marks->at);
            take(marks->below);
        }
        if (ancestors) {
            forEachAncestor(path, false, [&](std::string_view above) {
                if (const Marks* marks = find(above)) {
                    take(marks->at);
                }
            });
        }
        return need;
    }
    // Those an item below `directory` (or below one of the directories above
    // it) must follow: items at one of them.
    std::size_t conflictsAbove(std::string_view directory, std::size_t run) const {
        std::size_t need = 0;
        forEachAncestor(directory, true, [&](std::string_view above) {
            if (const Marks* marks = find(above)) {
                if (marks->at <= run) {
                    need = std::max(need, marks->at);
                }
            }
        });
        return need;
    }

    void markAt(std::string_view path, std::size_t run) { marks[hashOf(path)].at = run + 1; }
    // Every directory above `path` (and `path` itself, with `withPath`)
    // holds an item of `run` below it.
    void markBelow(std::string_view path, bool withPath, std::size_t run) {
        forEachAncestor(path, withPath,
                        [&](std::string_view above) { marks[hashOf(above)].below = run + 1; });
    }

  private:
    struct Marks {
        std::size_t at = 0;
        std::size_t below = 0;
    };
    static std::uint64_t hashOf(std::string_view path) {
        return std::hash<std::string_view>{}(path);
    }
    const Marks* find(std::string_view path) const {
        const auto found = marks.find(hashOf(path));
        return found == marks.end() ? nullptr : &found->second;
    }
    static constexpr std::size_t kBytesPerPath = 48;
    std::pmr::monotonic_buffer_resource memory;
    std::pmr::unordered_map<std::uint64_t, Marks> marks;
};

struct Run {
    std::size_t first = 0;  // the position of its first item
    std::size_t count = 0;  // of its items
    bool files = false;     // file items of one directory
    std::size_t needs = 0;  // runs [0, needs) are done before it starts
    enum class State { Pending, Running, Done } state = State::Pending;
    // Written by the thread that runs it, read by others once it is done.
    std::size_t attempted = 0;
    bool stayed = false;                                        // an item of it stayed
    std::vector<std::pair<std::size_t, ItemOutcome>> outcomes;  // of items not removed
    std::size_t reported = 0;                                   // items handed to the sink
};

// Whether a symbolic link is followed on the way to the directory holding
// `nativePath`, or, with `itself`, is `nativePath` (a file run's directory):
// a status query of the last component, where the walk to its parent is
// held already, instead of a walk into it.
bool linkedOnTheWay(TrustedResolver& resolver, const std::string& nativePath, bool itself) {
    const Place place = resolver.locate(nativePath);
    if (place.reach != Reach::Found) {
        return false;
    }
    struct stat status;
    return place.linked ||
           (itself && ::fstatat(place.directory, place.name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(status.st_mode));
}

// The entries of the directory holding `nativePath` that are neither links
// nor of an unknown type, by name; empty when it cannot be read.
std::unordered_set<std::string> plainEntries(TrustedResolver& resolver,
                                             const std::string& nativePath) {
    std::unordered_set<std::string> names;
    const Place place = resolver.locate(nativePath);
    if (place.reach != Reach::Found) {
        return names;
    }
    const UniqueFd fd(::openat(place.directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
        return names;
    }
    // Read with getdents64 itself: a directory stream would ask for the
    // descriptor's flags and status first.
    // A name missed here is only asked about on its own.
    alignas(8) char buffer[65536];
    for (;;) {
        const long length = ::syscall(SYS_getdents64, fd.get(), buffer, sizeof buffer);
        if (length <= 0) {
            return names;
        }
        for (long at = 0; at < length;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
                names.emplace(entry->d_name);
            }
            at += entry->d_reclen;
        }
        // Room for another entry left over: the kernel had no more.
        if (static_cast<std::size_t>(length) + sizeof(dirent64) + NAME_MAX < sizeof buffer) {
            return names;
        }
    }
}

// The removal's shared state. Every member but the runs' own results is
// guarded by `mutex`; a run's results belong to the thread running it until
// it is marked done under the mutex.
class Removal {
  public:
    Removal(Logger& logger, ItemList& items, ProgressSink* sink, KeepRules* keepRules,
            const StartDirectory* start)
        : logger(logger), items(items), sink(sink), keepRules(keepRules), start(start) {}

    using Lock = std::unique_lock<std::mutex>;

    // Cuts the log into runs and hands each out as soon as it is complete;
    // `firstRuns` is called once two runs are out and says whether another
    // thread took up work. Returns the number of items planned (those from
    // it on are the one-thread loop's), or nothing when the runs are too
    // few or no other thread started (nothing has been removed then), or
    // the removal stopped.
    std::optional<std::size_t> plan(TrustedResolver& resolver,
                                    const std::function<bool()>& firstRuns);

    // Takes runs until none is left or the removal stops.
    void work(TrustedResolver& resolver);

    // After every thread has finished: hands what was attempted to the
    // sink and the failure text, in log order, and marks it in `attempted`.
    void reportRest(std::vector<bool>& attempted);

    bool stopped() {
        const Lock lock(mutex);
        return stopping;
    }
    std::exception_ptr takeError() {
        const Lock lock(mutex);
        return std::exchange(error, nullptr);
    }
    // Ends the removal before the next item on every thread, for `failure`.
    void abandon(std::exception_ptr failure) {
        const Lock lock(mutex);
        stop(kNoPosition, std::move(failure));
    }
    // No more runs will come.
    void endPlan() {
        const Lock lock(mutex);
        planning = false;
        changed.notify_all();
    }

  private:
    // Ends the removal before the next item on every thread; `failure`, if
    // any, raised at `position`. With the mutex held.
    void stop(std::size_t position, std::exception_ptr failure);
    // Hands `run` out; false once the removal stops (asked here too, so
    // that a long plan does not hold up a stop while every thread waits).
    bool publish(Run run);
    // The first pending run before `limit` that may start now, marked
    // running; null when there is none.
    Run* take(Lock& lock, std::size_t limit, std::size_t& number);
    void process(Run& run, std::size_t number, Lock& lock, TrustedResolver& resolver);
    // Whether the file item `index` of `run` may be the log or the
    // uninstaller; `plain` is the listing of its directory, made when
    // first needed.
    bool mayBeOwn(const Run& run, const std::string& path, TrustedResolver& resolver,
                  std::optional<std::unordered_set<std::string>>& plain) const;
    // Waits, running earlier runs meanwhile, until every run before
    // `number` is done. False when the removal stops first.
    bool awaitEarlier(std::size_t number, Lock& lock, TrustedResolver& resolver);
    // Hands the done runs at the front to the sink, in order.
    void commit();
    void report(Run& run);

    Logger& logger;
    ItemList& items;
    ProgressSink* sink;
    KeepRules* keepRules;
    const StartDirectory* start;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Run> runs;
    bool planning = true;
    std::size_t firstPending = 0;
    // Written under the mutex, read without it by a thread between items.
    std::atomic<std::size_t> committed{0};     // runs done and reported, from the first
    std::atomic<bool> committedStayed{false};  // an item of them stayed
    std::atomic<bool> stopping{false};
    std::exception_ptr error;
    std::size_t errorPosition = kNoPosition;
};

std::optional<std::size_t> Removal::plan(TrustedResolver& resolver,
                                         const std::function<bool()>& firstRuns) {
    Lines lines(items.size());
    std::optional<Run> open;
    std::string openDirectory;
    std::size_t number = 0;  // of the run being built
    std::size_t barrier = 0;
    bool helped = false;
    const auto close = [&]() -> bool {
        if (!open) {
            return true;
        }
        const bool going = publish(std::move(*open));
        open.reset();
        ++number;
        if (going && number == 2) {
            helped = firstRuns();
        }
        return going && (number < 2 || helped);
    };
    std::size_t position = 0;
    for (; position < items.size(); ++position) {
        const LogItem item = items.at(position);
        if (!removable(item.kind)) {
            break;
        }
        std::string path;
        try {
            path = itemNativePath(item, start);
        } catch (const Exception&) {
            // The one-thread loop raises it in its turn.
            break;
        }
        const std::string_view directory = parentOf(path);
        if (open && open->files && item.kind == KindFile && directory == openDirectory) {
            open->needs = std::max(open->needs, lines.conflicts(path, number, false));
            lines.markAt(path, number);
            ++open->count;
            continue;
        }
        if (!close()) {
            return std::nullopt;
        }
        Run run;
        run.first = position;
        run.files = item.kind == KindFile;
        // Where the spelling is not where it lies, the run is alone.
        if (linkedOnTheWay(resolver, run.files ? std::string(directory) : path, run.files)) {
            run.needs = number;
            barrier = number + 1;
        } else {
            run.needs = std::max(barrier, run.files ? lines.conflictsAbove(directory, number)
                                                    : lines.conflicts(path, number, true));
        }
        if (run.files) {
            lines.markBelow(directory, true, number);
            run.needs = std::max(run.needs, lines.conflicts(path, number, false));
        } else {
            lines.markBelow(path, false, number);
        }
        lines.markAt(path, number);
        openDirectory.assign(directory);
        run.count = 1;
        open = std::move(run);
    }
    if (!close() || number < 2) {
        return std::nullopt;
    }
    return position;
}

bool Removal::publish(Run run) {
    const Lock lock(mutex);
    runs.push_back(std::move(run));
    changed.notify_all();
    if (!stopping && sink != nullptr && sink->stopRequested()) {
        stop(kNoPosition, nullptr);
    }
    return !stopping;
}

Run* Removal::take(Lock&, std::size_t limit, std::size_t& number) {
    while (firstPending < runs.size() && runs[firstPending].state != Run::State::Pending) {
        ++firstPending;
    }
    const std::size_t end = std::min({runs.size(), limit, firstPending + kLookahead});
    for (std::size_t k = firstPending; k < end; ++k) {
        Run& run = runs[k];
        if (run.state == Run::State::Pending && run.needs <= committed) {
            run.state = Run::State::Running;
            number = k;
            return &run;
        }
    }
    return nullptr;
}

void Removal::work(TrustedResolver& resolver) {
    Lock lock(mutex);
    while (!stopping) {
        std::size_t number = 0;
        if (Run* run = take(lock, kNoPosition, number)) {
            process(*run, number, lock, resolver);
            continue;
        }
        if (!planning && firstPending >= runs.size()) {
            return;
        }
        changed.wait(lock);
    }
}

bool Removal::mayBeOwn(const Run& run, const std::string& path, TrustedResolver& resolver,
                       std::optional<std::unordered_set<std::string>>& plain) const {
    if (keepRules == nullptr || !run.files) {
        return false;
    }
    const OwnFiles& own = keepRules->ownFiles();
    const std::string name(lastNameOf(path));
    if (own.hardLinked() || own.namedLike(name)) {
        return true;
    }
    // Otherwise only a link can lead to one of them: one listing of the
    // directory tells which entries are none, a status query each of the
    // rest.
    if (!plain) {
        plain = plainEntries(resolver, path);
    }
    if (plain->contains(name)) {
        return false;
    }
    const Place place = resolver.locate(path);
    return place.reach == Reach::Found && own.isTargetOf(place.directory, place.name);
}

bool Removal::awaitEarlier(std::size_t number, Lock& lock, TrustedResolver& resolver) {
    while (committed < number && !stopping) {
        std::size_t earlier = 0;
        if (Run* run = take(lock, number, earlier)) {
            process(*run, earlier, lock, resolver);
        } else {
            changed.wait(lock);
        }
    }
    return !stopping;
}

void Removal::process(Run& run, std::size_t number, Lock& lock, TrustedResolver& resolver) {
    std::optional<std::unordered_set<std::string>> plain;
    lock.unlock();
    for (std::size_t index = 0; index < run.count; ++index) {
        // Every earlier run is done and reported: whether an earlier item
        // stayed is known, and this run's items are reported as they go
        // (a batch at a time), so that the progress keeps moving.
        const bool earlierKnown = committed.load(std::memory_order_acquire) == number;
        if (earlierKnown && index % kReportBatch == 0 && index > 0) {
            lock.lock();
            try {
                report(run);
            } catch (...) {
                stop(kNoPosition, std::current_exception());
            }
            lock.unlock();
        }
        // Asked between items on every thread, as the one-thread loop asks.
        if (stopping.load(std::memory_order_acquire) ||
            (sink != nullptr && sink->stopRequested())) {
            lock.lock();
            stop(kNoPosition, nullptr);
            lock.unlock();
            break;
        }
        const std::size_t position = run.first + index;
        bool earlierStayed =
            earlierKnown && (committedStayed.load(std::memory_order_acquire) || run.stayed);
        try {
            const LogItem item = items.at(position);
            // Made again here, as the one-thread loop makes it: the plan
            // keeps no copy of a million paths.
            const std::string nativePath = itemNativePath(item, start);
            if (!earlierKnown && item.kind == KindFile &&
                mayBeOwn(run, nativePath, resolver, plain)) {
                // Kept for a retry when any earlier item stayed: that must
                // be known first.
                lock.lock();
                const bool known = awaitEarlier(number, lock, resolver);
                lock.unlock();
                if (!known) {
                    break;
                }
                earlierStayed = committedStayed.load(std::memory_order_acquire) || run.stayed;
            }
            if (seams::beforeRemoving != nullptr) {
                seams::beforeRemoving(position);
            }
            ItemOutcome outcome = logger.removeOne(resolver, item, nativePath, earlierStayed);
            if (outcome.fate != ItemOutcome::Fate::Removed) {
                run.stayed = run.stayed || outcome.fate == ItemOutcome::Fate::Stayed;
                run.outcomes.emplace_back(index, std::move(outcome));
            }
            run.attempted = index + 1;
        } catch (...) {
            if (!lock.owns_lock()) {
                lock.lock();
            }
            stop(position, std::current_exception());
            lock.unlock();
            break;
        }
    }
    lock.lock();
    run.state = Run::State::Done;
    commit();
    changed.notify_all();
}

void Removal::stop(std::size_t position, std::exception_ptr failure) {
    // Called with the mutex held.
    stopping = true;
    if (failure && (!error || position < errorPosition)) {
        error = std::move(failure);
        errorPosition = position;
    }
    changed.notify_all();
}

void Removal::commit() {
    while (committed < runs.size() && runs[committed].state == Run::State::Done) {
        Run& run = runs[committed];
        try {
            report(run);
        } catch (...) {
            stop(kNoPosition, std::current_exception());
            return;
        }
        if (run.stayed) {
            committedStayed.store(true, std::memory_order_release);
        }
        committed.store(committed.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        // What is reported is not needed any more.
        std::vector<std::pair<std::size_t, ItemOutcome>>().swap(run.outcomes);
    }
}

void Removal::report(Run& run) {
    auto outcome = std::lower_bound(run.outcomes.begin(), run.outcomes.end(), run.reported,
                                    [](const std::pair<std::size_t, ItemOutcome>& entry,
                                       std::size_t index) { return entry.first < index; });
    for (; run.reported < run.attempted; ++run.reported) {
        const LogItem item = items.at(run.first + run.reported);
        if (sink != nullptr) {
            sink->beginStep(1, 1, item.path);
        }
        if (outcome != run.outcomes.end() && outcome->first == run.reported) {
            logger.reportOutcome(sink, item, outcome->second);
            ++outcome;
        }
        if (sink != nullptr) {
            sink->endStep(1, 0);
        }
    }
}

void Removal::reportRest(std::vector<bool>& attempted) {
    const Lock lock(mutex);
    commit();
    for (std::size_t k = committed; k < runs.size(); ++k) {
        report(runs[k]);
    }
    for (const Run& run : runs) {
        std::fill_n(attempted.begin() + static_cast<std::ptrdiff_t>(run.first),
                    std::min(run.attempted, attempted.size() - run.first), true);
    }
}

// How many more threads the limit on open descriptors leaves room for: each
// holds the directories of its resolver, a tree walk's and a listing's, and
// the removal on one thread must keep all it has today (a limit low enough
// to matter is met on one thread, as the checks predicted).
std::size_t helpersWithinDescriptorLimit() {
    constexpr rlim_t kOneThread = 64;
    constexpr rlim_t kEachHelper = TrustedResolver::kHeldDirectories + 8;
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 0;
    }
    if (limit.rlim_cur == RLIM_INFINITY) {
        return ParallelRemoval::kMaxThreads;
    }
    return limit.rlim_cur <= kOneThread
               ? 0
               : static_cast<std::size_t>((limit.rlim_cur - kOneThread) / kEachHelper);
}

}  // namespace

std::size_t ParallelRemoval::threads() {
    std::size_t count = seams::removalThreads;
    if (count == 0) {
        // The cores this process may run on, not those of the machine.
        cpu_set_t set;
        CPU_ZERO(&set);
        count = ::sched_getaffinity(0, sizeof set, &set) == 0
                    ? static_cast<std::size_t>(CPU_COUNT(&set))
                    : std::thread::hardware_concurrency();
    }
    return std::clamp<std::size_t>(count, 1, kMaxThreads);
}

bool ParallelRemoval::run(std::size_t& done) {
    done = 0;
    const std::size_t threadCount = std::min(threads(), 1 + helpersWithinDescriptorLimit());
    if (threadCount < 2 || logger.items.size() < 2) {
        return true;
    }
    Removal removal(logger, logger.items, sink, logger.keepRules, logger.startDirectory);
    std::vector<std::thread> helpers;
    helpers.reserve(threadCount);
    const auto startHelpers = [&]() {
        for (std::size_t i = 1; i < threadCount; ++i) {
            if (seams::refuseThread != nullptr && seams::refuseThread()) {
                break;
            }
            try {
                helpers.emplace_back([&removal, this] {
                    try {
                        TrustedResolver own(trusted, logger.startDirectory);
                        removal.work(own);
                    } catch (...) {
                        // Out of memory for the resolver: the other threads
                        // take its share.
                    }
                });
            } catch (...) {
                // The system refused, or there was no memory for it: the
                // threads started so far do the work.
                break;
            }
        }
        return !helpers.empty();
    };
    const auto joinHelpers = [&]() {
        removal.endPlan();
        for (std::thread& helper : helpers) {
            helper.join();
        }
    };
    std::optional<std::size_t> planned;
    try {
        planned = removal.plan(resolver, startHelpers);
        removal.endPlan();
        if (planned) {
            removal.work(resolver);
        }
    } catch (...) {
        // Out of memory while planning or reporting: every thread stops
        // before its next item, and what they did is reported below.
        removal.abandon(std::current_exception());
    }
    joinHelpers();
    if (!planned && !removal.stopped()) {
        // Too few runs, or no other thread: nothing was removed.
        return true;
    }
    if (!removal.stopped()) {
        done = *planned;
        return true;
    }
    std::vector<bool> attempted(logger.items.size(), false);
    removal.reportRest(attempted);
    logger.forgetAttempted(attempted);
    if (std::exception_ptr error = removal.takeError()) {
        std::rethrow_exception(error);
    }
    return false;
}

}  // namespace uninstall
