// SPDX-License-Identifier: MIT
#include "util/unix/uninstallhook.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "util/exception.h"
#include "util/messages.h"
#include "util/unix/handles.h"
#include "util/unix/messages_md.h"
#include "util/unix/xstring_md.h"

namespace uninstall {

namespace {

constexpr const char* kEntryPoint = "PreUninstall";
constexpr const char* kEntryPointAlternative = "_PreUninstall";

using EntryPoint = std::int32_t (*)();

// What the child tells the parent, in one write of a fixed header followed by
// the loader's reason (for the first two outcomes).
enum class Outcome : std::int32_t {
    CannotLoad = 1,
    NoEntry = 2,
    Returned = 3,  // with the entry point's result
    Threw = 4,
    Forked = 5,
};

struct Report {
    Outcome outcome;
    std::int32_t result;
    std::uint32_t reasonLength;
};

// A reason longer than this is cut: the whole report must fit in the pipe's
// buffer, which the child fills before the parent reads.
constexpr std::size_t kMaxReason = 2048;

// Exit code of the hook's child once its report is written.
constexpr int kReported = 0;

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

void send(int fd, Outcome outcome, std::int32_t result, std::string reason) {
    reason.resize(std::min(reason.size(), kMaxReason));
    std::vector<char> message(sizeof(Report) + reason.size());
    const Report report{outcome, result, static_cast<std::uint32_t>(reason.size())};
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

// Whether any process started in the child is still there or was never
// waited for. The child is a subreaper, so even one whose parent has ended
// becomes its own.
bool leftProcesses() {
    int status;
    const pid_t found = ::waitpid(-1, &status, WNOHANG);
    return found != -1 || errno != ECHILD;
}

}  // namespace

UninstallHook::UninstallHook(std::wstring libraryName, UniqueFd library, NameForm form)
    : libraryName(std::move(libraryName)), library(std::move(library)), form(form) {}

std::string UninstallHook::loaderError() const {
    const char* text = dlerror();
    std::string reason = text ? std::string(text) : std::string();
    if (library.valid()) {
        // The loader names what it was given; the user knows the library by
        // its name.
        const std::string opened = descriptorPath();
        const std::string native = toNativeLenient(libraryName);
        for (std::size_t at = 0; (at = reason.find(opened, at)) != std::string::npos;) {
            reason.replace(at, opened.size(), native);
            at += native.size();
        }
    }
    return reason;
}

std::string UninstallHook::descriptorPath() const {
    return "/proc/self/fd/" + std::to_string(library.get());
}

void* UninstallHook::loadLibrary() {
    // With a descriptor, the very file that was judged, whatever its name
    // leads to by now.
    const std::string name = library.valid() ? descriptorPath() : pathToNative(libraryName, form);
    return dlopen(name.c_str(), RTLD_NOW);
}

[[noreturn]] void UninstallHook::runInChild(int reportFd) {
    closeDescriptorsExcept({reportFd, library.get()});
    // Whatever the hook starts and leaves behind becomes ours to find.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const pid_t self = ::getpid();
    void* handle = loadLibrary();
    if (handle == nullptr) {
        send(reportFd, Outcome::CannotLoad, 0, loaderError());
        ::_exit(kReported);
    }
    void* symbol = dlsym(handle, kEntryPoint);
    if (symbol == nullptr) {
        symbol = dlsym(handle, kEntryPointAlternative);
    }
    if (symbol == nullptr) {
        send(reportFd, Outcome::NoEntry, 0, loaderError());
        ::_exit(kReported);
    }
    const EntryPoint entry = reinterpret_cast<EntryPoint>(symbol);
    // A fault of the hook ends its process by its own signal, whatever
    // handler this program (or a tool it runs under) installed for it.
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        ::signal(fault, SIG_DFL);
    }
    Outcome outcome = Outcome::Returned;
    std::int32_t result = 0;
    try {
        result = entry();
    } catch (...) {
        outcome = Outcome::Threw;
    }
    if (::getpid() != self) {
        // A copy the hook forked came back here: it ends, reporting nothing
        // and printing nothing; the original finds it below.
        ::_exit(kReported);
    }
    if (leftProcesses()) {
        outcome = Outcome::Forked;
    }
    send(reportFd, outcome, result, std::string());
    // Neither the library's destructors nor anything of the run's: the
    // process ends here, as it is.
    ::_exit(kReported);
}

void UninstallHook::callPreUninstall() {
    // Converted before the child starts, so that a name the locale cannot
    // hold fails here (message 55) like any other text.
    pathToNative(libraryName, form);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw withReason(formatMessage(msg::CannotLoadLibrary, libraryName), std::strerror(errno));
    }
    UniqueFd reading(pipeFds[0]);
    UniqueFd writing(pipeFds[1]);
    // The child starts with a copy of the output buffer: written once, here.
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0) {
        throw withReason(formatMessage(msg::CannotLoadLibrary, libraryName), std::strerror(errno));
    }
    if (child == 0) {
        reading.close();
        runInChild(writing.get());
    }
    writing.close();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The report, written before the child ended, waits in the pipe. Read
    // without waiting: a process the hook left behind may keep the pipe
    // open, and its end is no concern of ours.
    ::fcntl(reading.get(), F_SETFL, O_NONBLOCK);
    std::vector<char> message(sizeof(Report) + kMaxReason);
    std::size_t got = 0;
    while (got < message.size()) {
        const ssize_t n = ::read(reading.get(), message.data() + got, message.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    Report report{};
    const bool reported = WIFEXITED(status) && WEXITSTATUS(status) == kReported &&
                          got >= sizeof report &&
                          (std::memcpy(&report, message.data(), sizeof report), true) &&
                          got == sizeof report + report.reasonLength;
    if (!reported) {
        if (WIFSIGNALED(status)) {
            throw FatalError(msg::HookCrashed, libraryName, WTERMSIG(status));
        }
        throw FatalError(msg::HookExited, libraryName,
                         WIFEXITED(status) ? WEXITSTATUS(status) : status);
    }
    const std::string reason(message.data() + sizeof report, report.reasonLength);
    switch (report.outcome) {
        case Outcome::CannotLoad:
            throw withReason(formatMessage(msg::CannotLoadLibrary, libraryName), reason);
        case Outcome::NoEntry:
            throw withReason(formatMessage(msg::NoHookEntry, libraryName), reason);
        case Outcome::Threw:
            throw FatalError(msg::HookThrew, libraryName);
        case Outcome::Forked:
            throw FatalError(msg::HookForked, libraryName);
        case Outcome::Returned:
            if (report.result != 0) {
                throw FatalError(msg::HookFailed, libraryName,
                                 static_cast<std::uint32_t>(report.result));
            }
            return;
    }
    throw FatalError(msg::HookExited, libraryName, WEXITSTATUS(status));
}

}  // namespace uninstall
