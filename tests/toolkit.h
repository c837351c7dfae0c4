// SPDX-License-Identifier: MIT
// The tests' toolkit, in one namespace (uninstall::test): a scoped
// temporary directory, whole-file, directory and link helpers, the log's
// byte encoding, children for code that must not touch the runner's process
// (runInChild: the status only; runWithConsole: given standard input,
// captured standard output), the language guard, widen, and the yes/no
// answers of every language. The end-to-end tests add their layer in the
// same namespace (e2e/harness.h: products, runs of the real binary).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "util/exception.h"
#include "util/language.h"
#include "util/unix/processtable.h"

namespace uninstall::test {

// A fresh directory, removed with everything in it when the object goes.
// path() has no trailing '/'.
class TempDir {
  public:
    // Private: under $TMPDIR (or /tmp), as mkdtemp makes it (0700).
    // Shared: under /tmp and 0755, so that a child running as another user
    // can reach what the test puts there.
    enum Reach { Private, Shared };

    explicit TempDir(const std::string& stem = "uninstall-test", Reach reach = Private) {
        const char* base = reach == Private ? std::getenv("TMPDIR") : nullptr;
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + stem + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed for " + pattern);
        }
        dir = pattern;
        if (reach == Shared) {
            ::chmod(dir.c_str(), 0755);
        }
    }
    ~TempDir() {
        namespace fs = std::filesystem;
        std::error_code ignored;
        // Directories a test left without permissions must still go: root
        // removes them anyway, an ordinary user needs the rights back first.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (auto it = fs::recursive_directory_iterator(dir, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
            }
        }
        fs::remove_all(dir, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return dir; }
    // path() + "/" + relative.
    std::string operator/(const std::string& relative) const { return dir + "/" + relative; }

  private:
    std::string dir;
};

// Creates or replaces `path` with exactly `content`.
inline void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path);
    }
}

// The whole content of `path`; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sets an inode flag (FS_IMMUTABLE_FL, FS_APPEND_FL) on `path` for as long
// as the object lives, so that the temporary directory can go afterwards.
// Needs the superuser and a file system that keeps such flags.
class FileFlag {
  public:
    FileFlag(std::string path, int flag) : path(std::move(path)), flag(flag) {}
    ~FileFlag() {
        if (wasSet) {
            change(false);
        }
    }
    FileFlag(const FileFlag&) = delete;
    FileFlag& operator=(const FileFlag&) = delete;

    bool set() const {
        wasSet = change(true);
        return wasSet;
    }

  private:
    bool change(bool on) const {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | flag) : (flags & ~flag);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::string path;
    int flag;
    mutable bool wasSet = false;
};

// lstat() succeeds: the name exists, whatever it is (dangling links too).
inline bool pathExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// A new directory with exactly `mode` (the umask left out).
inline void makeDirectory(const std::string& path, mode_t mode = 0755) {
    ASSERT_EQ(::mkdir(path.c_str(), mode), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// A symbolic link at `path` to `target`, owned by `owner` when one is given.
inline void makeLink(const std::string& target, const std::string& path,
                     std::optional<uid_t> owner = std::nullopt) {
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
    if (owner) {
        ASSERT_EQ(::lchown(path.c_str(), *owner, *owner), 0) << path;
    }
}

// The byte image of a wide text in the install log's encoding (UTF-32LE).
inline std::string utf32le(std::wstring_view text) {
    std::string out;
    out.reserve(text.size() * 4);
    for (wchar_t c : text) {
        const auto u = static_cast<std::uint32_t>(c);
        for (int shift = 0; shift < 32; shift += 8) {
            out.push_back(static_cast<char>((u >> shift) & 0xFF));
        }
    }
    return out;
}

// Runs `body` in a forked child and returns its result as the child's exit
// status (0..255), or -1 when the child did not exit normally. The child
// never returns into the test framework.
inline int runInChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        int result = 255;
        try {
            result = body();
        } catch (...) {
            result = 254;
        }
        ::_exit(result);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// For use inside runInChild: drops to the unprivileged user 65534 (group
// 65534, no supplementary groups). False when that fails.
inline bool becomeNobody() {
    return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

// UTF-8 to wide, for building expected texts and log paths from names on
// disk. Assumes well-formed input (the tests create every name themselves);
// on ASCII it is the plain widening of every byte.
inline std::wstring widen(std::string_view utf8) {
    std::wstring out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = utf8[i];
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        wchar_t w = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k) {
            w = (w << 6) | (utf8[i + k] & 0x3F);
        }
        out.push_back(w);
        i += extra + 1;
    }
    return out;
}

// Wide to UTF-8, for typing a wide word on a UTF-8 console.
inline std::string utf8(std::wstring_view text) {
    std::string out;
    for (const wchar_t w : text) {
        const auto c = static_cast<std::uint32_t>(w);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The words that answer the question in each language, as a user types
// them, with the language's index, its catalogue base and a UTF-8 locale of
// it. Written out here, not taken from the catalogue, so that a changed
// catalogue word fails the tests that use this table.
struct LanguageAnswers {
    const char* name;
    int index;
    int base;
    const char* locale;
    const wchar_t* yes;
    const wchar_t* no;
};
inline constexpr LanguageAnswers kAnswers[] = {
    {"English", lang::English, 1000, "en_US.UTF-8", L"yes", L"no"},
    {"German", lang::German, 2000, "de_DE.UTF-8", L"ja", L"nein"},
    {"Russian", lang::Russian, 3000, "ru_RU.UTF-8", L"yes", L"no"},
    {"French", lang::French, 4000, "fr_FR.UTF-8", L"oui", L"non"},
    {"Japanese", lang::Japanese, 5000, "ja_JP.UTF-8", L"yes", L"no"},
    {"Polish", lang::Polish, 6000, "pl_PL.UTF-8", L"yes", L"no"},
    {"Spanish", lang::Spanish, 7000, "es_ES.UTF-8", L"s\u00ed", L"no"},
    {"Italian", lang::Italian, 8000, "it_IT.UTF-8", L"Si", L"No"},
    {"Brazilian Portuguese", lang::BrazilianPortuguese, 9000, "pt_BR.UTF-8", L"sim", L"n\u00e3o"},
};

// Saves and restores the process-wide locale and language choice, so that a
// test may switch both freely: all unit tests share one process, and a test
// that leaves German or KOI8-R behind would change what the next one sees.
class LanguageGuard {
  public:
    LanguageGuard() : language(saveLanguageState()) {
        if (const char* value = std::getenv("LC_ALL")) {
            lcAll = value;
        }
        if (const char* name = std::setlocale(LC_CTYPE, nullptr)) {
            ctype = name;
        }
    }
    ~LanguageGuard() {
        if (lcAll) {
            setenv("LC_ALL", lcAll->c_str(), 1);
        } else {
            unsetenv("LC_ALL");
        }
        std::setlocale(LC_CTYPE, ctype.c_str());
        restoreLanguageState(language);
    }
    LanguageGuard(const LanguageGuard&) = delete;
    LanguageGuard& operator=(const LanguageGuard&) = delete;

    // Names `locale` in LC_ALL, where selectLanguage will find it, without
    // touching the C library's locale yet.
    static void setLocaleName(const char* locale) { setenv("LC_ALL", locale, 1); }

    // Names `locale` in LC_ALL and makes it the LC_CTYPE locale now. False
    // when the locale does not exist.
    static bool useLocale(const char* locale) {
        setLocaleName(locale);
        return std::setlocale(LC_CTYPE, "") != nullptr;
    }

    // Forgets any language choice, as at program start.
    static void forgetLanguage() { restoreLanguageState({lang::FromLocale, 0}); }

  private:
    LanguageState language;
    std::optional<std::string> lcAll;
    std::string ctype;
};

struct ChildResult {
    std::string output;  // every byte the child wrote to standard output
    int status = -1;     // the body's result, or kChildException / kChildCrashed
};

constexpr int kChildException = 200;  // the body raised an Exception
constexpr int kChildCrashed = 201;    // the child did not exit normally

inline std::string readWhole(int fd) {
    std::string data;
    char buffer[4096];
    lseek(fd, 0, SEEK_SET);
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

// Temporary file, already unlinked; the descriptor is the only handle.
inline int anonymousFile() {
    char name[] = "/tmp/console_test_XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) {
        unlink(name);
    }
    return fd;
}

// Runs `body` in a child with `input` as standard input and standard output
// captured. The body's result (0..199) becomes the status; an Exception
// prints its message after "EXCEPTION: " and gives kChildException. (For a
// child whose output does not matter, runInChild above.)
inline ChildResult runWithConsole(const std::string& input, const std::function<int()>& body) {
    ChildResult result;
    const int in = anonymousFile();
    const int out = anonymousFile();
    if (in < 0 || out < 0 ||
        write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
        return result;
    }
    lseek(in, 0, SEEK_SET);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        int status;
        try {
            status = body();
        } catch (const Exception& e) {
            std::printf("EXCEPTION: %ls", e.getMessage() ? e.getMessage() : L"");
            status = kChildException;
        }
        std::fflush(stdout);
        _exit(status);
    }
    int waitStatus = 0;
    waitpid(pid, &waitStatus, 0);
    result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : kChildCrashed;
    result.output = readWhole(out);
    close(in);
    close(out);
    return result;
}

// A program started for a test, so that the process table holds a process
// running a chosen file. The child gets a process group of its own and
// /dev/null for its standard streams: whatever it starts in turn is killed
// with it and never holds the test runner's output open.
class RunningProcess {
  public:
    // Starts `path` with `args` and waits until the process's executable is
    // `expected` (the exec has happened), giving up after a few seconds;
    // started() tells which.
    RunningProcess(const std::string& path, const std::vector<std::string>& args,
                   const std::string& expected) {
        pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(path.c_str()));
            for (const std::string& arg : args) {
                argv.push_back(const_cast<char*>(arg.c_str()));
            }
            argv.push_back(nullptr);
            execv(path.c_str(), argv.data());
            _exit(127);
        }
        // Both sides set the group, so a kill never misses it.
        setpgid(pid, pid);
        const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
        for (int i = 0; i < 500 && !ready; ++i) {
            ready = isSameFile(exe, expected) && mapsFile(expected);
            if (!ready) {
                usleep(10000);
            }
        }
    }
    ~RunningProcess() { stop(); }
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;

    bool started() const { return ready; }
    pid_t getPid() const { return pid; }

    // Kills the process and everything it started, and reaps it.
    void stop() {
        if (pid > 0) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }

  private:
    // The exec has switched the "exe" link some time before it has mapped
    // the program: until then the process maps nothing of it.
    bool mapsFile(const std::string& path) const {
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            return false;
        }
        std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
        const std::string inode = " " + std::to_string(st.st_ino) + " ";
        for (std::string line; std::getline(in, line);) {
            if (line.find(inode) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    pid_t pid = -1;
    bool ready = false;
};

}  // namespace uninstall::test
