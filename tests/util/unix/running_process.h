// SPDX-License-Identifier: MIT
// A program started for a test, so that the process table holds a process
// running a chosen file. The child gets a process group of its own and
// /dev/null for its standard streams: whatever it starts in turn is killed
// with it and never holds the test runner's output open.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "util/unix/exec.h"

namespace uninstall::testing {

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

}  // namespace uninstall::testing
