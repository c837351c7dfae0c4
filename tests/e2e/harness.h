// SPDX-License-Identifier: MIT
// Helpers for the end-to-end tests: a temporary product directory that holds
// a copy of the real uninstaller and its install log, and runners that start
// that copy as a separate process with a controlled environment, given bytes
// on standard input, and hand back what it printed and how it ended. Unless
// a case names one, every child starts in an empty scratch directory.
//
// It is the end-to-end layer of the tests' one toolkit (toolkit.h), in the
// same namespace, built on it and repeating none of it.
//
// Ownership: a Product owns its directory and removes it (whatever is left of
// it) on destruction. A Process owns its child; destroying a Process that is
// still running kills and reaps it. Nothing here changes the test process's
// locale, working directory or environment.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit.h"

namespace uninstall::test {

namespace fs = std::filesystem;

// Paths of the built programs and hook libraries, given by the build.
inline const char* uninstallBinary() {
    return E2E_UNINSTALL_BINARY;
}
inline const char* mkinstalllogBinary() {
    return E2E_MKINSTALLLOG_BINARY;
}
inline fs::path hooksDir() {
    return E2E_HOOKS_DIR;
}

// The unprivileged account that permission cases run as.
constexpr uid_t kNobody = 65534;

// How a child ended: its exit code, or kSignalled plus the signal number.
constexpr int kSignalled = 1000;

struct Item {
    std::wstring keyword;
    std::wstring path;
};

// The content of an install log, header lines in file order.
struct Log {
    std::wstring productName = L"Foo";
    std::wstring auxiliaryText;
    std::wstring hookLibrary;
    std::wstring reservedText;
    std::wstring language = L"2";
    std::vector<Item> items;

    std::wstring text() const {
        std::wstring out = L"Install Log File, v2.2\n";
        for (const std::wstring* line :
             {&productName, &auxiliaryText, &hookLibrary, &reservedText, &language}) {
            out += *line + L"\n";
        }
        out += std::to_wstring(items.size()) + L"\n";
        for (const Item& item : items) {
            out += item.keyword + L" " + item.path + L"\n";
        }
        return out;
    }
};

// The toolkit's writeFile, and then `mode`.
inline void writeBytes(const fs::path& path, std::string_view bytes, mode_t mode = 0644) {
    writeFile(path, std::string(bytes));
    ::chmod(path.c_str(), mode);
}

// The toolkit's temporary directory, shared (under /tmp, 0755) so that
// permission cases can run as an unprivileged user, seen as a path.
// `stem` may hold any bytes but '/'.
class SharedDir {
  public:
    explicit SharedDir(const std::string& stem = "uninstall-e2e")
        : dir(stem, uninstall::test::TempDir::Shared), root(dir.path()) {}

    const fs::path& path() const { return root; }

  private:
    uninstall::test::TempDir dir;
    fs::path root;
};

// A product directory: a copy of the uninstaller named "uninstall" and, once
// written, its install.log. By default the directory is a fresh SharedDir;
// `subdirectory` places the product one level deeper (for names that need a
// particular parent).
class Product {
  public:
    explicit Product(const std::string& stem = "uninstall-e2e",
                     const std::string& subdirectory = "")
        : temp(stem), root(subdirectory.empty() ? temp.path() : temp.path() / subdirectory) {
        fs::create_directories(root);
        ::chmod(root.c_str(), 0755);
        fs::copy_file(uninstallBinary(), exe(), fs::copy_options::overwrite_existing);
        ::chmod(exe().c_str(), 0755);
    }

    const fs::path& dir() const { return root; }
    fs::path exe() const { return root / "uninstall"; }
    fs::path logPath() const { return root / "install.log"; }
    fs::path path(std::string_view relative) const { return root / relative; }
    // The wide absolute path of `relative`, as a log line holds it.
    std::wstring wide(std::string_view relative = "") const {
        return widen(relative.empty() ? root.string() : (root / relative).string());
    }

    void writeLog(const Log& log) const { writeLogBytes(utf32le(log.text())); }
    void writeLogBytes(std::string_view bytes) const { writeBytes(logPath(), bytes); }

    void addFile(std::string_view relative, std::string_view content = "x",
                 mode_t mode = 0644) const {
        fs::create_directories(path(relative).parent_path());
        writeBytes(path(relative), content, mode);
    }
    void addDir(std::string_view relative, mode_t mode = 0755) const {
        fs::create_directories(path(relative));
        ::chmod(path(relative).c_str(), mode);
    }
    bool has(std::string_view relative) const { return pathExists(path(relative)); }

  private:
    SharedDir temp;
    fs::path root;
};

// The sample product most cases use: a file, a subdirectory with a file and
// a symbolic link, the uninstaller and its log. The log lists all of it in
// removal order (the link before its target, contents before their
// directory, the product directory last), so a complete run leaves nothing.
inline Log sampleProduct(const Product& product, std::wstring productName = L"Foo") {
    product.addFile("a.txt", "alpha\n");
    product.addFile("sub/b.txt", "beta\n");
    fs::create_symlink("../a.txt", product.path("sub/link"));
    Log log;
    log.productName = std::move(productName);
    log.items = {
        {L"file", product.wide("sub/link")},  {L"file", product.wide("sub/b.txt")},
        {L"directory", product.wide("sub")},  {L"file", product.wide("a.txt")},
        {L"file", product.wide("uninstall")}, {L"file", product.wide("install.log")},
        {L"directory", product.wide()},
    };
    product.writeLog(log);
    return log;
}

// Whether every file of sampleProduct is still in place.
inline bool sampleIntact(const Product& product) {
    for (const char* name : {"a.txt", "sub/b.txt", "sub/link", "uninstall", "install.log"}) {
        if (!product.has(name)) {
            return false;
        }
    }
    return true;
}

// How a child is started.
struct RunOptions {
    std::vector<std::string> args;
    // Environment besides LOCPATH and PATH, which are always set. Tests name
    // LC_ALL/LANG/HOME here; nothing else of the test's environment leaks in.
    std::map<std::string, std::string> env = {{"LC_ALL", "en_US.UTF-8"}};
    // The child's working directory; empty: a fresh empty directory of its
    // own, removed with the child, so that nothing a run does relative to
    // where it was started can reach anything that matters.
    std::string cwd;
    bool stdinDevNull = false;
    // Drop to the unprivileged account before exec.
    bool unprivileged = false;
    // With unprivileged: forbid the child to create threads or processes.
    bool noNewThreads = false;
    // Standard input read from this file instead of the pipe.
    std::string stdinFile;
    // Standard output written to this file (opened for writing) instead of
    // the pipe.
    std::string stdoutFile;
    // Standard input or output closed in the child (descriptor not open).
    bool closeStdin = false;
    bool closeStdout = false;
    // Signals the child inherits as ignored (as nohup does for SIGHUP).
    std::vector<int> ignoredSignals;
    // A limit on open descriptors (RLIMIT_NOFILE) when nonzero.
    rlim_t openFileLimit = 0;
    // A limit on the address space (RLIMIT_AS) in bytes when nonzero.
    rlim_t addressSpaceLimit = 0;
    // SIGALRM ends the child after this many seconds when nonzero: a bound
    // for cases that could hang, so a hang fails the test instead of the run.
    unsigned timeoutSeconds = 0;
    // The child may use one core only (its CPU affinity), so that its
    // removal runs on one thread: for cases whose outcome depends on which
    // item a fault strikes first.
    bool oneCore = false;
    // Never under UNINSTALL_E2E_WRAPPER: for the tests' own helper programs,
    // which are not under test.
    bool unwrapped = false;
};

struct Result {
    std::string out;
    std::string err;
    int status = -1;
};

inline std::ostream& operator<<(std::ostream& os, const Result& r) {
    return os << "status " << r.status << "\n--- stdout ---\n"
              << r.out << "\n--- stderr ---\n"
              << r.err;
}

namespace detail {

inline std::vector<std::string> environment(const RunOptions& options) {
    std::map<std::string, std::string> env = options.env;
    if (const char* locpath = std::getenv("LOCPATH")) {
        env.emplace("LOCPATH", locpath);
    }
    env.emplace("PATH", "/usr/local/bin:/usr/bin:/bin");
    // Sanitizer builds: keep the runtime's settings but never let leak
    // checking (which needs threads of its own) decide a test's outcome.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            env.emplace(name, value);
        }
    }
    if (options.noNewThreads) {
        env["ASAN_OPTIONS"] = "detect_leaks=0";
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : env) {
        out.push_back(name + "=" + value);
    }
    return out;
}

// Runs in the child after fork: never returns.
[[noreturn]] inline void execChild(const std::string& exe, const RunOptions& options,
                                   const std::vector<std::string>& env, const fs::path& cwd) {
    if (::chdir(cwd.c_str()) != 0) {
        ::_exit(126);
    }
    if (options.unprivileged) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(126);
        }
        if (options.noNewThreads) {
            // Set after the identity change, so the exec itself still goes
            // through and only the program's own clone() calls are refused.
            struct rlimit none = {0, 0};
            ::setrlimit(RLIMIT_NPROC, &none);
        }
    }
    // The runner ignores SIGPIPE for itself; the program starts as from a
    // shell, with the default, unless the case says otherwise.
    ::signal(SIGPIPE, SIG_DFL);
    for (int signal : options.ignoredSignals) {
        ::signal(signal, SIG_IGN);
    }
    if (options.oneCore) {
        cpu_set_t set;
        if (::sched_getaffinity(0, sizeof set, &set) == 0) {
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
                if (CPU_ISSET(cpu, &set)) {
                    CPU_ZERO(&set);
                    CPU_SET(cpu, &set);
                    ::sched_setaffinity(0, sizeof set, &set);
                    break;
                }
            }
        }
    }
    if (options.openFileLimit != 0) {
        struct rlimit limit = {options.openFileLimit, options.openFileLimit};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (options.addressSpaceLimit != 0) {
        struct rlimit limit = {options.addressSpaceLimit, options.addressSpaceLimit};
        ::setrlimit(RLIMIT_AS, &limit);
    }
    if (!options.stdinFile.empty()) {
        const int file = ::open(options.stdinFile.c_str(), O_RDONLY);
        if (file < 0 || ::dup2(file, 0) < 0) {
            ::_exit(126);
        }
        ::close(file);
    }
    if (!options.stdoutFile.empty()) {
        const int file = ::open(options.stdoutFile.c_str(), O_WRONLY);
        if (file < 0 || ::dup2(file, 1) < 0) {
            ::_exit(126);
        }
        ::close(file);
    }
    if (options.closeStdin) {
        ::close(0);
    }
    if (options.closeStdout) {
        ::close(1);
    }
    if (options.timeoutSeconds != 0) {
        ::alarm(options.timeoutSeconds);  // survives the exec
    }
    // UNINSTALL_E2E_WRAPPER names a command (words split at blanks) that
    // every started program runs under, e.g. a memory checker; the program
    // then sees the same arguments and environment as without it.
    std::vector<std::string> wrapper;
    if (const char* words = options.unwrapped ? nullptr : std::getenv("UNINSTALL_E2E_WRAPPER")) {
        std::istringstream split(words);
        for (std::string word; split >> word;) {
            wrapper.push_back(word);
        }
    }
    std::vector<char*> argv;
    for (std::string& word : wrapper) {
        argv.push_back(word.data());
    }
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& arg : options.args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : env) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    if (wrapper.empty()) {
        ::execve(exe.c_str(), argv.data(), envp.data());
    } else {
        ::execvpe(argv[0], argv.data(), envp.data());
    }
    ::_exit(127);
}

inline int decodeStatus(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return kSignalled + WTERMSIG(status);
}

// Reads what is available on `fd` into `out`; false at end of file.
inline bool drain(int fd, std::string& out) {
    char buffer[4096];
    ssize_t n;
    do {
        n = ::read(fd, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        return false;
    }
    out.append(buffer, static_cast<std::size_t>(n));
    return true;
}

}  // namespace detail

// A started child with pipes on standard input, output and error. The
// constructor returns once the program has been exec'd.
class Process {
  public:
    Process(const fs::path& exe, const RunOptions& options) {
        ::signal(SIGPIPE, SIG_IGN);
        int in[2], out[2], err[2], ready[2];
        if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC) ||
            ::pipe2(ready, O_CLOEXEC)) {
            throw std::runtime_error("pipe failed");
        }
        const std::vector<std::string> env = detail::environment(options);
        const std::string program = exe.string();
        const fs::path cwd =
            options.cwd.empty() ? scratch.emplace("uninstall-cwd").path() : fs::path(options.cwd);
        pid = ::fork();
        if (pid == 0) {
            int input = options.stdinDevNull ? ::open("/dev/null", O_RDONLY) : in[0];
            ::dup2(input, 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            detail::execChild(program, options, env, cwd);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        ::close(ready[1]);
        input = in[1];
        output = out[0];
        errors = err[0];
        // The close-on-exec end closes when the exec succeeds (or the child
        // dies): from then on /proc shows the new program.
        char byte;
        while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
        waitUntilMapped(program);
        if (options.stdinDevNull) {
            closeInput();
        }
    }
    ~Process() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        for (int fd : {input, output, errors}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t id() const { return pid; }

    void send(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::write(input, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return;  // the child stopped reading; what it does is the test's business
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    void closeInput() {
        if (input >= 0) {
            ::close(input);
            input = -1;
        }
    }
    // Closes the reading end of standard output: the child's writes fail
    // from then on (EPIPE, or death by SIGPIPE unless it ignores that).
    void closeOutput() {
        if (output >= 0) {
            ::close(output);
            output = -1;
        }
    }

    // Blocks until standard output holds `marker` (or ends); returns all
    // output so far.
    std::string readUntil(std::string_view marker) {
        while (out.find(marker) == std::string::npos && detail::drain(output, out)) {
        }
        return out;
    }

    // Closes standard input, collects the rest of the output and reaps the
    // child.
    Result wait() {
        closeInput();
        struct pollfd fds[2] = {{output, POLLIN, 0}, {errors, POLLIN, 0}};
        int open = (output >= 0) + (errors >= 0);
        while (open > 0) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                break;
            }
            for (auto& fd : fds) {
                if (fd.fd >= 0 && (fd.revents & (POLLIN | POLLHUP))) {
                    std::string& sink = fd.fd == output ? out : err;
                    if (!detail::drain(fd.fd, sink)) {
                        fd.fd = -1;
                        --open;
                    }
                }
            }
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return Result{out, err, detail::decodeStatus(status)};
    }

    // The exec closes the descriptors some time before it maps the program:
    // a check that runs in between would see nothing of it. Waits (a few
    // seconds at most) until an ELF program is mapped.
    void waitUntilMapped(const std::string& program) const {
        struct stat st;
        char magic[4] = {};
        std::ifstream(program, std::ios::binary).read(magic, sizeof magic);
        if (::stat(program.c_str(), &st) != 0 || std::string_view(magic, 4) !=
                                                     "\x7f"
                                                     "ELF") {
            return;
        }
        const std::string maps = "/proc/" + std::to_string(pid) + "/maps";
        const std::string inode = " " + std::to_string(st.st_ino) + " ";
        for (int i = 0; i < 300; ++i) {
            if (readFile(maps).find(inode) != std::string::npos) {
                return;
            }
            ::usleep(10000);
        }
    }

    // The child's process id while it runs, -1 after it was reaped.
    pid_t getPid() const { return pid; }

    // Ends the child with SIGKILL and reaps it.
    void kill() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }

  private:
    // The child's working directory when the options name none; it goes
    // after the destructor has reaped the child.
    std::optional<SharedDir> scratch;
    pid_t pid = -1;
    int input = -1;
    int output = -1;
    int errors = -1;
    std::string out;
    std::string err;
};

// Runs `exe` to its end with `stdinBytes` on standard input.
inline Result run(const fs::path& exe, const RunOptions& options = {},
                  std::string_view stdinBytes = "") {
    Process process(exe, options);
    process.send(stdinBytes);
    return process.wait();
}

// Runs `exe` on a pseudo-terminal (standard input, output and error), typing
// `typed` first. Output comes back as the terminal delivers it (LF as CR LF).
inline Result runOnTerminal(const fs::path& exe, const RunOptions& options = {},
                            std::string_view typed = "") {
    const std::vector<std::string> env = detail::environment(options);
    const std::string program = exe.string();
    std::optional<SharedDir> scratch;
    const fs::path cwd =
        options.cwd.empty() ? scratch.emplace("uninstall-cwd").path() : fs::path(options.cwd);
    int master = -1;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
        throw std::runtime_error("forkpty failed");
    }
    if (pid == 0) {
        detail::execChild(program, options, env, cwd);
    }
    if (!typed.empty()) {
        [[maybe_unused]] ssize_t n = ::write(master, typed.data(), typed.size());
    }
    Result result;
    // The master reports EIO once the child and everything it started have
    // closed the terminal.
    while (detail::drain(master, result.out)) {
    }
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = detail::decodeStatus(status);
    return result;
}

// The program that checks reports against the schema: Python's jsonschema
// module, a Debian package the test dependencies include.
inline const char* kPython = "/usr/bin/python3";
inline const char* kReportValidator =
    "import json, sys, jsonschema\n"
    "schema = json.load(open(sys.argv[1], encoding='utf-8'))\n"
    "report = json.load(open(sys.argv[2], encoding='utf-8'))\n"
    "jsonschema.validators.validator_for(schema).check_schema(schema)\n"
    "jsonschema.validate(report, schema)\n";

// Empty when Python's jsonschema module can be loaded; otherwise why the
// reports cannot be checked here. Asked once per test process.
inline const std::string& reportValidatorMissing() {
    static const std::string reason = [] {
        RunOptions options;
        options.args = {"-c", "import jsonschema"};
        options.env = {{"LC_ALL", "C.UTF-8"}};
        options.unwrapped = true;
        return run(kPython, options).status == 0
                   ? std::string()
                   : std::string(
                         "python3-jsonschema is not installed: reports are not checked "
                         "against the schema (apt-get install python3-jsonschema)");
    }();
    return reason;
}

// Marks the running test as skipped with `reason`; the test goes on, and a
// failure in what it still checks fails it.
inline void skipPart(const std::string& reason) {
    GTEST_SKIP() << reason;
}

// Empty when the report file at `path` matches doc/report.schema.json;
// otherwise what the validator says is wrong. Every report a test produces
// goes through this. Without the validator the check is skipped (empty),
// and the test is marked skipped with the reason.
inline std::string reportSchemaErrors(const fs::path& path) {
    if (!reportValidatorMissing().empty()) {
        skipPart(reportValidatorMissing());
        return std::string();
    }
    RunOptions options;
    options.args = {"-c", kReportValidator, E2E_REPORT_SCHEMA, path.string()};
    options.env = {{"LC_ALL", "C.UTF-8"}};
    options.unwrapped = true;
    const Result r = run(kPython, options);
    return r.status == 0 ? std::string() : r.out + r.err;
}

// The unshare program, wherever the system keeps it.
inline fs::path unshareProgram() {
    return fs::exists("/usr/bin/unshare") ? "/usr/bin/unshare" : "/bin/unshare";
}

// Empty when a process can get a private mount namespace here (`unshare -m
// --propagation private`); otherwise why not. In a chroot whose root is not
// a mount point the kernel refuses to change the propagation. Asked once per
// test process.
inline const std::string& privateMountNamespaceMissing() {
    static const std::string reason = [] {
        if (!fs::exists(unshareProgram())) {
            return std::string("no unshare program (util-linux) here");
        }
        RunOptions options;
        options.args = {"-m", "--propagation", "private", "true"};
        options.env = {{"LC_ALL", "C.UTF-8"}};
        options.unwrapped = true;
        const Result r = run(unshareProgram(), options);
        std::string why = r.err;
        while (!why.empty() && why.back() == '\n') {
            why.pop_back();
        }
        return r.status == 0 ? std::string()
                             : "no private mount namespace here (is / a mount point?): " + why;
    }();
    return reason;
}

}  // namespace uninstall::test
