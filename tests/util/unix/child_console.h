// SPDX-License-Identifier: MIT
// Runs a piece of console code in a forked child with standard input read
// from a given byte string and standard output captured byte for byte, so the
// test process's own streams, locale and orientation stay untouched.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "util/exception.h"

namespace uninstall::testing {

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

// Runs `body` in a child with `input` as standard input. The body's result
// (0..199) becomes the status; an Exception prints its message after
// "EXCEPTION: " and gives kChildException.
inline ChildResult runInChild(const std::string& input, const std::function<int()>& body) {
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

}  // namespace uninstall::testing
