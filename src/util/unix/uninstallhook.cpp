// SPDX-License-Identifier: MIT
// The hook call: a library or a script, run in a child below a keeper
// process that ends whatever the hook leaves. Past 500 lines because the
// judging of the hook file (as a library, as a script), the keeper and the
// reading of the hook's answer form one contract with the run (see the
// header): the steps are named functions, kept beside the rules they serve.
#include "util/unix/uninstallhook.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "util/exception.h"
#include "util/language.h"
#include "util/messages.h"
#include "util/unix/filesys.h"
#include "util/unix/handles.h"
#include "util/unix/messages_md.h"
#include "util/unix/xstring_md.h"

namespace uninstall {

namespace {

constexpr const char* kEntryPoint = "PreUninstall";
constexpr const char* kEntryPointAlternative = "_PreUninstall";

using EntryPoint = std::int32_t (*)();

// What the hook's process tells the run, in one write of a fixed header
// followed by the loader's reason (for the first two answers).
enum class HookAnswer : std::int32_t {
    CannotLoad = 1,
    NoEntry = 2,
    Returned = 3,  // with the entry point's result
    Threw = 4,
    Forked = 5,
    NotJudged = 6,    // the library loaded is not the file judged
    CannotStart = 7,  // a script: its exec failed, with errno
};

struct Report {
    HookAnswer answer;
    std::int32_t result;
    std::uint32_t reasonLength;
};

// What the keeper (the hook's parent, see callPreUninstall) adds once the
// hook's process has ended and nothing it started is left: how the hook's
// process ended, and whether it left processes behind.
struct KeeperReport {
    std::int32_t hookStatus;  // waitpid() status
    std::int32_t leftProcesses;
};

// Exit code of the keeper when the run ended before the hook: nobody reads.
constexpr int kRunGone = 1;

// How long the keeper waits between rounds of ending what the hook left.
constexpr long kReapPauseNanoseconds = 10'000'000;

// What the kernel sends the keeper when the run ends.
constexpr int kRunEndSignal = SIGTERM;

// Signals that end the keeper, and with it whatever the hook started, when
// the run does not ignore them (the run itself would end by them).
constexpr int kStopSignals[] = {SIGINT, SIGHUP, SIGQUIT};

// A reason longer than this is cut: the whole report must fit in the pipe's
// buffer, which the child fills before the parent reads.
constexpr std::size_t kMaxReason = 2048;

// Exit code of the hook's child once its report is written.
constexpr int kReported = 0;

// The first bytes of a hook that is a script.
constexpr std::string_view kScriptMagic = "#!";

// A script's PATH: the system's places, whatever the caller's was.
constexpr const char* kScriptPath =
    "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// The message language as a script is told it, by language index.
const char* languageCode(int index) {
    switch (index) {
        case lang::Russian:
            return "ru";
        case lang::French:
            return "fr";
        case lang::German:
            return "de";
        case lang::Japanese:
            return "ja";
        case lang::Polish:
            return "pl";
        case lang::Spanish:
            return "es";
        case lang::Italian:
            return "it";
        case lang::BrazilianPortuguese:
            return "pt_BR";
        default:
            return "en";
    }
}

// Whether the run's environment entry `entry` passes to a script: the
// terminal's type and the locale, which decide how its output looks.
bool passesToScript(std::string_view entry) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
        return false;
    }
    const std::string_view name = entry.substr(0, equals);
    return name == "TERM" || name == "LANG" || name == "LANGUAGE" ||
           (name.size() > 3 && name.substr(0, 3) == "LC_");
}

// Everything a script finds in its environment (see HookContext).
std::vector<std::string> scriptEnvironment(const HookContext& context) {
    std::vector<std::string> out{kScriptPath};
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (passesToScript(*entry)) {
            out.emplace_back(*entry);
        }
    }
    out.push_back("UNINSTALL_PRODUCT=" + context.productName);
    out.push_back("UNINSTALL_DIRECTORY=" + context.directory);
    out.push_back(std::string("UNINSTALL_LANGUAGE=") + languageCode(currentLanguageIndex()));
    out.push_back(std::string("UNINSTALL_BATCH=") + (context.batch ? "1" : "0"));
    return out;
}

// Closes every descriptor of the child but the standard streams and `keep`:
// the hook must not hold anything of the run's, above all not the log, whose
// lock would outlive the run in any process the hook leaves behind.
void closeDescriptorsExcept(std::vector<int> keep) {
    keep.push_back(STDERR_FILENO);
    std::sort(keep.begin(), keep.end());
    unsigned next = STDERR_FILENO + 1;
    for (int fd : keep) {
        if (fd < 0 || static_cast<unsigned>(fd) < next) {
            continue;
        }
        if (static_cast<unsigned>(fd) > next) {
            closeDescriptorRange(next, static_cast<unsigned>(fd) - 1);
        }
        next = static_cast<unsigned>(fd) + 1;
    }
    // Up to the descriptor limit only: a tool the run is executed under
    // (a memory checker) may keep descriptors of its own above it.
    struct rlimit limit;
    const unsigned last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                              ? static_cast<unsigned>(limit.rlim_cur - 1)
                              : ~0U;
    if (next <= last) {
        closeDescriptorRange(next, last);
    }
}

void send(int fd, HookAnswer answer, std::int32_t result, std::string reason) {
    reason.resize(std::min(reason.size(), kMaxReason));
    std::vector<char> message(sizeof(Report) + reason.size());
    const Report report{answer, result, static_cast<std::uint32_t>(reason.size())};
    std::memcpy(message.data(), &report, sizeof report);
    std::memcpy(message.data() + sizeof report, reason.data(), reason.size());
    writeAll(fd, std::string_view(message.data(), message.size()));
}

// The catalogue text and, on the line after it, the system's reason.
FatalError withReason(std::wstring text, std::string_view reason) {
    if (!reason.empty()) {
        text += L'\n';
        text += fromNativeLenient(reason);
    }
    return FatalError(std::move(text));
}

// Whether any process started under the keeper is still there or was never
// waited for. The keeper is a subreaper, so even one whose parent has ended
// becomes its child.
bool leftProcesses() {
    int status;
    const pid_t found = ::waitpid(-1, &status, WNOHANG);
    return found != -1 || errno != ECHILD;
}

// The parent of every process, from /proc.
std::map<pid_t, pid_t> processParents() {
    std::map<pid_t, pid_t> parents;
    const DirectoryStream proc(::opendir("/proc"));
    if (!proc) {
        return parents;
    }
    while (const struct dirent* entry = ::readdir(proc.get())) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') {
            continue;
        }
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) {
            continue;
        }
        // "pid (comm) state ppid ...": the command may hold anything, so
        // the fields start after its last ')'.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos || close + 4 >= line.size()) {
            continue;
        }
        const long parent = std::strtol(line.c_str() + close + 4, nullptr, 10);
        parents[static_cast<pid_t>(pid)] = static_cast<pid_t>(parent);
    }
    return parents;
}

// Kills every process below the keeper, round after round, until none is
// left and each has been waited for. The keeper is a subreaper and finds its
// descendants in /proc; each one that ends hands its children to the
// keeper, so the next round finds them.
void endDescendants() {
    const pid_t self = ::getpid();
    while (true) {
        const std::map<pid_t, pid_t> parents = processParents();
        for (const auto& [pid, parent] : parents) {
            for (pid_t above = parent; above > 1;) {
                if (above == self) {
                    ::kill(pid, SIGKILL);
                    break;
                }
                const auto up = parents.find(above);
                above = up == parents.end() ? 0 : up->second;
            }
        }
        int status;
        pid_t found;
        while ((found = ::waitpid(-1, &status, WNOHANG)) > 0) {
        }
        if (found < 0 && errno == ECHILD) {
            return;
        }
        const struct timespec pause { 0, kReapPauseNanoseconds };
        ::nanosleep(&pause, nullptr);
    }
}

// Whether the run that started the keeper has ended: then nobody holds the
// reading end of the report pipe any more.
bool runGone(int reportFd) {
    struct pollfd poller {
        reportFd, POLLOUT, 0
    };
    return ::poll(&poller, 1, 0) == 1 && (poller.revents & POLLERR) != 0;
}

// What the run learns once the keeper has ended.
struct HookEnd {
    // How the hook's process ended; the keeper's own end when it said
    // nothing.
    int hookStatus = 0;
    bool keeperReported = false;
    // Whether the keeper found processes the hook left (it said so).
    bool leftProcesses = false;
    // What the hook's process wrote; nothing when the keeper said nothing.
    std::vector<char> hook;
};

// Waits for the keeper `keeper` to end and reads what it and the hook's
// process left in the pipe `reportFd`.
HookEnd awaitHookEnd(pid_t keeper, int reportFd) {
    // Should the wait fail (a run that ignores SIGCHLD leaves the keeper to
    // the kernel), the status stays 0, the keeper's own exit: what it wrote
    // then decides.
    int keeperStatus = 0;
    while (::waitpid(keeper, &keeperStatus, 0) < 0 && errno == EINTR) {
    }
    // The reports, written before the keeper ended, wait in the pipe: the
    // hook's own, then the keeper's. Every process that could hold the pipe
    // has ended with the keeper; read without waiting all the same.
    ::fcntl(reportFd, F_SETFL, O_NONBLOCK);
    std::vector<char> message(sizeof(Report) + kMaxReason + sizeof(KeeperReport));
    std::size_t got = 0;
    while (got < message.size()) {
        const ssize_t n = ::read(reportFd, message.data() + got, message.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    HookEnd end;
    end.hookStatus = keeperStatus;
    end.keeperReported = WIFEXITED(keeperStatus) && WEXITSTATUS(keeperStatus) == kReported &&
                         got >= sizeof(KeeperReport);
    if (end.keeperReported) {
        got -= sizeof(KeeperReport);
        KeeperReport said{};
        std::memcpy(&said, message.data() + got, sizeof said);
        end.hookStatus = said.hookStatus;
        end.leftProcesses = said.leftProcesses != 0;
        message.resize(got);
        end.hook = std::move(message);
    }
    return end;
}

}  // namespace

UninstallHook::UninstallHook(std::wstring libraryName, UniqueFd library, NameForm form,
                             HookContext context)
    : libraryName(std::move(libraryName)),
      library(std::move(library)),
      form(form),
      context(std::move(context)) {}

std::string UninstallHook::loaderError() const {
    const char* text = dlerror();
    std::string reason = text ? std::string(text) : std::string();
    if (library.valid()) {
        // The loader names what it was given; the user knows the library by
        // its name.
        const std::string native = toNativeLenient(libraryName);
        for (const std::string& opened : {descriptorPath(), loadedPath}) {
            if (opened.empty() || opened == native) {
                continue;
            }
            for (std::size_t at = 0; (at = reason.find(opened, at)) != std::string::npos;) {
                reason.replace(at, opened.size(), native);
                at += native.size();
            }
        }
    }
    return reason;
}

std::string UninstallHook::descriptorPath() const {
    return "/proc/self/fd/" + std::to_string(library.get());
}

void* UninstallHook::loadLibrary(bool& judged) {
    judged = true;
    if (!library.valid()) {
        return dlopen(pathToNative(libraryName, form).c_str(), RTLD_NOW);
    }
    // The judged file is loaded by its own path, so that the loader's
    // $ORIGIN is its directory and a library beside it is found. That path
    // was judged with it: no directory on it can be changed by anyone but
    // root and us, so it still leads to the judged file, and the checks
    // before and after the load confirm it. Without a path, through the
    // descriptor itself.
    const std::optional<std::string> path = pathOfDescriptor(library.get());
    if (!path) {
        return dlopen(descriptorPath().c_str(), RTLD_NOW);
    }
    if (!isJudgedFile(*path)) {
        judged = false;
        return nullptr;
    }
    loadedPath = *path;
    void* handle = dlopen(path->c_str(), RTLD_NOW);
    struct link_map* map = nullptr;
    if (handle != nullptr &&
        (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr ||
         *path != map->l_name || !isJudgedFile(*path))) {
        judged = false;
    }
    return handle;
}

bool UninstallHook::isJudgedFile(const std::string& path) const {
    struct stat judged;
    struct stat named;
    return ::fstat(library.get(), &judged) == 0 && ::stat(path.c_str(), &named) == 0 &&
           judged.st_dev == named.st_dev && judged.st_ino == named.st_ino;
}

bool UninstallHook::findScript() {
    // A bare name is the loader's to find, in its places: always a library.
    if (libraryName.find(L'/') == std::wstring::npos) {
        return false;
    }
    UniqueFd opened;
    if (!library.valid()) {
        // Relative names from the current directory, as the loader takes
        // them. What cannot be opened is left to the loader to report.
        opened = UniqueFd(::open(pathToNative(libraryName, form).c_str(),
                                 O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!opened.valid()) {
            return false;
        }
    }
    const int fd = opened.valid() ? opened.get() : library.get();
    struct stat st;
    char magic[kScriptMagic.size()];
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0 ||
        ::pread(fd, magic, sizeof magic, 0) != static_cast<ssize_t>(sizeof magic) ||
        std::string_view(magic, sizeof magic) != kScriptMagic) {
        return false;
    }
    if (opened.valid()) {
        library = std::move(opened);
    }
    return true;
}

[[noreturn]] void UninstallHook::runScript(int reportFd) {
    // By the kernel's path of the file held open (see the header), checked
    // once more right before the start; by the descriptor without one.
    const std::optional<std::string> path = pathOfDescriptor(library.get());
    if (path && !isJudgedFile(*path)) {
        send(reportFd, HookAnswer::NotJudged, 0, std::string());
        ::_exit(kReported);
    }
    // Unattended, nobody answers a question the script asks.
    if (context.batch) {
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null < 0 || ::dup2(null, STDIN_FILENO) < 0) {
            send(reportFd, HookAnswer::CannotStart, errno, std::string());
            ::_exit(kReported);
        }
        ::close(null);
    }
    // The run ignores SIGPIPE for itself; the script starts as from a shell.
    ::signal(SIGPIPE, SIG_DFL);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string name = path ? *path : descriptorPath();
    char* argv[] = {name.data(), nullptr};
    if (path) {
        ::execve(path->c_str(), argv, envp.data());
    } else {
        // The interpreter opens the script as /dev/fd/N: it must stay open.
        ::fcntl(library.get(), F_SETFD, 0);
        ::fexecve(library.get(), argv, envp.data());
    }
    send(reportFd, HookAnswer::CannotStart, errno, std::string());
    ::_exit(kReported);
}

void UninstallHook::judgeScript(int status, bool left, const char* reported,
                                std::size_t reportedSize) const {
    Report report{};
    if (reportedSize >= sizeof report) {
        std::memcpy(&report, reported, sizeof report);
        if (report.answer == HookAnswer::NotJudged) {
            throw FatalError(msg::ScriptNotJudged, libraryName);
        }
        if (report.answer == HookAnswer::CannotStart) {
            throw FatalError(msg::ScriptNotStarted, libraryName)
                .because(systemReason(report.result));
        }
        // The keeper could not start the script's process: its reason.
        const std::size_t length =
            std::min<std::size_t>(report.reasonLength, reportedSize - sizeof report);
        throw withReason(formatMessage(msg::ScriptNotStarted, libraryName),
                         std::string_view(reported + sizeof report, length));
    }
    if (WIFSIGNALED(status)) {
        throw FatalError(msg::ScriptKilled, libraryName, WTERMSIG(status));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw FatalError(msg::ScriptFailed, libraryName,
                         WIFEXITED(status) ? WEXITSTATUS(status) : status);
    }
    if (left) {
        throw FatalError(msg::ScriptLeftProcess, libraryName);
    }
}

[[noreturn]] void UninstallHook::runHook(int reportFd) {
    if (script) {
        runScript(reportFd);
    }
    const pid_t self = ::getpid();
    bool judged = true;
    void* handle = loadLibrary(judged);
    if (!judged) {
        send(reportFd, HookAnswer::NotJudged, 0, std::string());
        ::_exit(kReported);
    }
    if (handle == nullptr) {
        send(reportFd, HookAnswer::CannotLoad, 0, loaderError());
        ::_exit(kReported);
    }
    void* symbol = dlsym(handle, kEntryPoint);
    if (symbol == nullptr) {
        symbol = dlsym(handle, kEntryPointAlternative);
    }
    if (symbol == nullptr) {
        send(reportFd, HookAnswer::NoEntry, 0, loaderError());
        ::_exit(kReported);
    }
    const EntryPoint entry = reinterpret_cast<EntryPoint>(symbol);
    // A fault of the hook ends its process by its own signal, whatever
    // handler this program (or a tool it runs under) installed for it.
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        ::signal(fault, SIG_DFL);
    }
    HookAnswer answer = HookAnswer::Returned;
    std::int32_t result = 0;
    try {
        result = entry();
    } catch (...) {
        answer = HookAnswer::Threw;
    }
    if (::getpid() != self) {
        // A copy the hook forked came back here: it ends, reporting nothing
        // and printing nothing; the keeper finds it.
        ::_exit(kReported);
    }
    send(reportFd, answer, result, std::string());
    // Neither the library's destructors nor anything of the run's: the
    // process ends here, as it is.
    ::_exit(kReported);
}

[[noreturn]] void UninstallHook::runKeeper(int reportFd) {
    // The keeper waits for signals only, so none can slip in between a
    // check and the wait: the hook's end (SIGCHLD), the run's end (SIGTERM,
    // sent by the kernel when the run ends however it ends) and the stop
    // signals the run itself would end by.
    sigset_t awaited;
    sigemptyset(&awaited);
    sigaddset(&awaited, SIGCHLD);
    sigaddset(&awaited, kRunEndSignal);
    for (const int signal : kStopSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            sigaddset(&awaited, signal);
        }
    }
    sigset_t original;
    ::sigprocmask(SIG_BLOCK, &awaited, &original);
    ::signal(SIGCHLD, SIG_DFL);
    ::prctl(PR_SET_PDEATHSIG, static_cast<unsigned long>(kRunEndSignal), 0UL, 0UL, 0UL);
    // A run that ended before the line above sent nothing: look.
    if (runGone(reportFd)) {
        ::_exit(kRunGone);
    }
    closeDescriptorsExcept({reportFd, library.get()});
    // Whatever the hook starts and leaves behind becomes the keeper's child,
    // however its parent ended.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1UL, 0UL, 0UL, 0UL);
    const pid_t keeper = ::getpid();
    const pid_t hook = ::fork();
    if (hook == 0) {
        ::sigprocmask(SIG_SETMASK, &original, nullptr);
        ::prctl(PR_SET_PDEATHSIG, static_cast<unsigned long>(SIGKILL), 0UL, 0UL, 0UL);
        if (::getppid() != keeper) {
            ::_exit(kRunGone);
        }
        runHook(reportFd);
    }
    int status = 0;
    if (hook < 0) {
        // Told as the hook's process would have told a failed load.
        send(reportFd, HookAnswer::CannotLoad, 0, std::strerror(errno));
        status = W_EXITCODE(kReported, 0);
    }
    bool stopped = false;
    while (hook > 0 && !stopped) {
        const pid_t found = ::waitpid(hook, &status, WNOHANG);
        if (found == hook || (found < 0 && errno != EINTR)) {
            break;
        }
        const int signal = ::sigwaitinfo(&awaited, nullptr);
        stopped = signal > 0 && signal != SIGCHLD;
    }
    const bool left = hook > 0 && !stopped && leftProcesses();
    endDescendants();
    if (stopped) {
        ::_exit(kRunGone);
    }
    const KeeperReport report{status, left ? 1 : 0};
    writeAll(reportFd, std::string_view(reinterpret_cast<const char*>(&report), sizeof report));
    ::_exit(kReported);
}

pid_t UninstallHook::startKeeper(UniqueFd& reports) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw withReason(formatMessage(msg::CannotLoadLibrary, libraryName), std::strerror(errno));
    }
    UniqueFd reading(pipeFds[0]);
    UniqueFd writing(pipeFds[1]);
    // The child starts with a copy of the output buffer: written once, here.
    std::fflush(stdout);
    const pid_t keeper = ::fork();
    if (keeper < 0) {
        throw withReason(formatMessage(msg::CannotLoadLibrary, libraryName), std::strerror(errno));
    }
    if (keeper == 0) {
        reading.close();
        runKeeper(writing.get());
    }
    reports = std::move(reading);
    return keeper;
}

void UninstallHook::judgeLibrary(int status, bool left, const char* reported,
                                 std::size_t reportedSize) const {
    Report report{};
    const bool complete = WIFEXITED(status) && WEXITSTATUS(status) == kReported &&
                          reportedSize >= sizeof report &&
                          (std::memcpy(&report, reported, sizeof report), true) &&
                          reportedSize == sizeof report + report.reasonLength;
    if (!complete) {
        if (WIFSIGNALED(status)) {
            throw FatalError(msg::HookCrashed, libraryName, WTERMSIG(status));
        }
        throw FatalError(msg::HookExited, libraryName,
                         WIFEXITED(status) ? WEXITSTATUS(status) : status);
    }
    if (left && report.answer != HookAnswer::CannotLoad && report.answer != HookAnswer::NoEntry &&
        report.answer != HookAnswer::NotJudged) {
        report.answer = HookAnswer::Forked;
    }
    const std::string reason(reported + sizeof report, report.reasonLength);
    switch (report.answer) {
        case HookAnswer::CannotLoad:
        case HookAnswer::CannotStart:  // a script's only
            throw withReason(formatMessage(msg::CannotLoadLibrary, libraryName), reason);
        case HookAnswer::NoEntry:
            throw withReason(formatMessage(msg::NoHookEntry, libraryName), reason);
        case HookAnswer::NotJudged:
            throw FatalError(msg::HookNotJudged, libraryName);
        case HookAnswer::Threw:
            throw FatalError(msg::HookThrew, libraryName);
        case HookAnswer::Forked:
            throw FatalError(msg::HookForked, libraryName);
        case HookAnswer::Returned:
            if (report.result != 0) {
                throw FatalError(msg::HookFailed, libraryName,
                                 static_cast<std::uint32_t>(report.result));
            }
            return;
    }
    throw FatalError(msg::HookExited, libraryName, WEXITSTATUS(status));
}

void UninstallHook::callPreUninstall() {
    // Converted before the child starts, so that a name the locale cannot
    // hold fails here (message 55) like any other text.
    pathToNative(libraryName, form);
    script = findScript();
    if (script) {
        environment = scriptEnvironment(context);
    }
    UniqueFd reportPipe;
    const pid_t keeper = startKeeper(reportPipe);
    const HookEnd end = awaitHookEnd(keeper, reportPipe.get());
    if (script) {
        // A keeper that said nothing leaves its own end, never a success.
        judgeScript(end.hookStatus, !end.keeperReported || end.leftProcesses, end.hook.data(),
                    end.hook.size());
        return;
    }
    judgeLibrary(end.hookStatus, end.leftProcesses, end.hook.data(), end.hook.size());
}

}  // namespace uninstall
