// SPDX-License-Identifier: MIT
// Small helpers shared by the tests: a scoped temporary directory, whole-file
// writing and reading, and running a piece of a test in a child process (for
// changes of user, limits or process state that must not reach the runner).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace uninstall::test {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it
// when the object goes. path() has no trailing '/'.
class TempDir {
  public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/uninstall-test-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed for " + pattern);
        }
        dir = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        // Entries a test left without permissions must still go.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(dir, ignored);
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

}  // namespace uninstall::test
