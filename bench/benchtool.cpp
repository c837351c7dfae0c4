// SPDX-License-Identifier: MIT
// Helpers for the whole-command benchmarks in run.py:
//   benchtool tree DIR N [EXEC]   make a product tree of N entries under DIR:
//                                 files a few levels deep, every 50th a
//                                 symbolic link; with EXEC, files are 0755
//   benchtool run OUT CMD [ARG...]  run CMD (output discarded), append
//                                 "<wall ns> <peak RSS KiB> <exit status>"
//                                 to the file OUT
//   benchtool statcost LIST       nanoseconds per stat() over the paths in
//                                 LIST (one a line)
//   benchtool faultcost           nanoseconds per first touch of a fresh
//                                 4 KiB page of memory (median of 5 rounds)
//   benchtool inusecost LIST      the in-use check over the paths in LIST
//                                 against the process table, and one read of
//                                 every process's maps file: "<check ns>
//                                 <maps ns>" (medians of 7 rounds)
//   benchtool treecost LIST       the in-use check of the recursive items
//                                 (directories) in LIST against the process
//                                 table, and one read of every process's maps
//                                 file: "<check ns> <maps ns>" (medians of 7)
//   benchtool millionlog LOG ROOT N  write LOG for the product at ROOT: N
//                                 files that do not exist, a few levels deep,
//                                 then ROOT/uninstall itself
//   benchtool removecost LIST     the removability check over the paths in
//                                 LIST, and the single write-access query per
//                                 item it replaced: "<check ns> <access ns>"
//                                 (medians of 5 rounds)
//   benchtool floor LIST          the least a remover that must query every
//                                 entry before it removes any can take on
//                                 two threads: LIST holds the tree's entries
//                                 deepest first (`find -depth`, one a line);
//                                 every non-directory gets a status query,
//                                 then every one is unlinked, each thread
//                                 taking one directory's entries at a time
//                                 relative to it held open, then the
//                                 directories go: "<query ns> <removal ns>"
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/checks/itemlookup.h"
#include "kernel/checks/removable.h"
#include "kernel/checks/running.h"
#include "kernel/installcheck.h"
#include "kernel/logformat.h"
#include "util/file.h"
#include "util/unix/xstring_md.h"

namespace {

using uninstall::File;
using uninstall::ParentDirectory;

void fail(const std::string& what) {
    std::perror(what.c_str());
    std::exit(1);
}

int makeTree(const char* root, long count, bool executable) {
    const mode_t mode = executable ? 0755 : 0644;
    if (mkdir(root, 0755) != 0 && errno != EEXIST) {
        fail(root);
    }
    const long perDirectory = 100;
    const long perGroup = 20;
    std::string last;
    for (long i = 0; i < count; ++i) {
        const long dir = i / perDirectory;
        std::string group = std::string(root) + "/group" + std::to_string(dir / perGroup);
        std::string leaf = group + "/dir" + std::to_string(dir);
        if (i % perDirectory == 0) {
            mkdir(group.c_str(), 0755);
            if (mkdir(leaf.c_str(), 0755) != 0) {
                fail(leaf);
            }
        }
        std::string file = leaf + "/file" + std::to_string(i);
        if (i % 50 == 49 && !last.empty()) {
            if (symlink(last.c_str(), file.c_str()) != 0) {
                fail(file);
            }
            continue;
        }
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 || ::write(fd, "data\n", 5) != 5 || ::close(fd) != 0) {
            fail(file);
        }
        last = file;
    }
    return 0;
}

// Files that do not exist pass the checks quickly; the one item more is the
// uninstaller itself, so that the log describes something that is here.
int millionLog(const char* log, const char* nativeRoot, long count) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    const std::wstring root = uninstall::fromNative(nativeRoot);
    FILE* out = std::fopen(log, "wb");
    if (out == nullptr) {
        fail(log);
    }
    uninstall::InstallLogHeader header;
    header.productName = L"Million";
    header.language = 2;  // English
    std::string bytes;
    uninstall::logformat::appendHeader(bytes, header, count + 1);
    for (long i = 0; i <= count; ++i) {
        const std::wstring path = i == count
                                      ? root + L"/uninstall"
                                      : root + L"/share/data/group" + std::to_wstring(i / 2000) +
                                            L"/dir" + std::to_wstring(i / 100) +
                                            L"/resource-file-" + std::to_wstring(i) + L".dat";
        uninstall::logformat::appendItem(bytes, uninstall::KindFile, path);
        if (bytes.size() >= (std::size_t{1} << 20) || i == count) {
            if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
                fail(log);
            }
            bytes.clear();
        }
    }
    if (std::fclose(out) != 0) {
        fail(log);
    }
    return 0;
}

int runCommand(const char* out, char** argv) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0) {
        fail("fork");
    }
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) < 0) {
        fail("wait4");
    }
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    FILE* file = std::fopen(out, "a");
    if (file == nullptr) {
        fail(out);
    }
    std::fprintf(file, "%lld %ld %d\n", static_cast<long long>(ns), usage.ru_maxrss,
                 WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    std::fclose(file);
    return 0;
}

int statCost(const char* list) {
    std::vector<std::string> paths;
    std::ifstream in(list);
    for (std::string line; std::getline(in, line);) {
        paths.push_back(line);
    }
    if (paths.empty()) {
        return 1;
    }
    const int rounds = 50;
    struct stat st;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        for (const auto& p : paths) {
            stat(p.c_str(), &st);
        }
    }
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    std::printf("%lld\n", static_cast<long long>(ns / (rounds * static_cast<long>(paths.size()))));
    return 0;
}

// What one page fault costs here: on a virtual machine it can be many times
// the cost on bare metal, and it decides how fast a process can take up the
// hundreds of megabytes a million-item log needs.
int faultCost() {
    const std::size_t bytes = std::size_t{64} << 20;
    const std::size_t page = 4096;
    std::vector<long long> rounds;
    for (int r = 0; r < 5; ++r) {
        const auto start = std::chrono::steady_clock::now();
        auto* block = static_cast<volatile char*>(
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (block == MAP_FAILED) {
            fail("mmap");
        }
        madvise(const_cast<char*>(block), bytes, MADV_NOHUGEPAGE);
        for (std::size_t i = 0; i < bytes; i += page) {
            block[i] = 1;
        }
        munmap(const_cast<char*>(block), bytes);
        rounds.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count() /
                         static_cast<long long>(bytes / page));
    }
    std::sort(rounds.begin(), rounds.end());
    std::printf("%lld\n", rounds[rounds.size() / 2]);
    return 0;
}

std::vector<std::wstring> widePaths(const char* list) {
    std::vector<std::wstring> paths;
    std::ifstream in(list);
    for (std::string line; std::getline(in, line);) {
        paths.push_back(uninstall::fromNative(line));
    }
    return paths;
}

template <class F>
long long elapsed(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                start)
        .count();
}

long long median(std::vector<long long> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Keeps the compiler from dropping work whose result is unused.
volatile long sink;

// Every process's maps file read once, as the least the in-use check does.
void readAllMaps() {
    DIR* dir = opendir("/proc");
    if (dir == nullptr) {
        fail("/proc");
    }
    std::vector<char> buffer(1 << 16);
    long total = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        const std::string path = std::string("/proc/") + entry->d_name + "/maps";
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        ssize_t n;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
            total += n;
        }
        ::close(fd);
    }
    closedir(dir);
    sink = total;
}

// "<check ns> <maps ns>": the medians of 7 rounds of `check` and of one read
// of every process's maps file, the two alternating.
template <class Check>
std::string againstMaps(Check check) {
    std::vector<long long> checks;
    std::vector<long long> maps;
    for (int round = 0; round < 7; ++round) {
        maps.push_back(elapsed(readAllMaps));
        checks.push_back(elapsed(check));
    }
    return std::to_string(median(checks)) + " " + std::to_string(median(maps)) + "\n";
}

int inUseCost(const char* list) {
    const std::vector<std::wstring> paths = widePaths(list);
    const std::vector<std::wstring_view> views(paths.begin(), paths.end());
    const std::string figures = againstMaps([&] {
        // As the program's check sets it up.
        uninstall::RunningFilter filter;
        filter.prefetchStatuses(views, {});
        filter.beginPass();
        long found = 0;
        for (const std::wstring_view path : views) {
            found += filter.matches(path);
        }
        sink = found;
    });
    std::fputs(figures.c_str(), stdout);
    return 0;
}

// The files in use below recursive items, found from the process table
// alone: no tree is walked, so the figure depends on the processes only.
int treeCost(const char* list) {
    const std::vector<std::wstring> trees = widePaths(list);
    const std::vector<std::wstring_view> views(trees.begin(), trees.end());
    std::size_t found = 0;
    const std::string figures = againstMaps([&] {
        uninstall::RunningFilter filter;
        filter.setTrees(views);
        filter.beginPass();
        std::vector<std::wstring> lines;
        filter.addFindings(lines);
        found = lines.size();
    });
    if (found == 0) {
        std::fprintf(stderr, "treecost: no file in use below the trees\n");
        return 1;
    }
    std::fputs(figures.c_str(), stdout);
    return 0;
}

int removeCost(const char* list) {
    const std::vector<std::wstring> paths = widePaths(list);
    std::vector<long long> check;
    std::vector<long long> access;
    for (int round = 0; round < 5; ++round) {
        access.push_back(elapsed([&] {
            // The earlier check: one write-access query per item, relative
            // to its directory held open.
            ParentDirectory parent;
            long blocked = 0;
            for (const std::wstring& path : paths) {
                File file(path);
                const ParentDirectory::Location place = parent.locate(file.getNativePath());
                blocked += faccessat(place.directory, place.name, W_OK, 0) != 0 ? 1 : 0;
            }
            sink = blocked;
        }));
        check.push_back(elapsed([&] {
            uninstall::UnDeletableFilter filter;
            filter.beginPass();
            long blocked = 0;
            for (const std::wstring& path : paths) {
                blocked += filter.matches(path);
            }
            sink = blocked;
        }));
    }
    std::printf("%lld %lld\n", median(check), median(access));
    return 0;
}

// One directory's run of entries in a floor list.
struct FloorRun {
    std::string directory;
    std::vector<std::string> names;
};

// Runs `work` on every run, two threads claiming runs in turn.
template <typename Work>
long long onTwoThreads(const std::vector<FloorRun>& runs, Work work) {
    std::atomic<std::size_t> next{0};
    const auto take = [&] {
        for (std::size_t i = next++; i < runs.size(); i = next++) {
            work(runs[i]);
        }
    };
    return elapsed([&] {
        std::thread other(take);
        take();
        other.join();
    });
}

int floorCost(const char* list) {
    std::ifstream in(list);
    std::vector<FloorRun> runs;
    std::vector<std::string> directories;
    for (std::string line; std::getline(in, line);) {
        struct stat status;
        if (::lstat(line.c_str(), &status) != 0) {
            fail(line);
        }
        if (S_ISDIR(status.st_mode)) {
            directories.push_back(line);
            continue;
        }
        const std::size_t slash = line.rfind('/');
        std::string directory = line.substr(0, slash);
        if (runs.empty() || runs.back().directory != directory) {
            runs.push_back(FloorRun{std::move(directory), {}});
        }
        runs.back().names.push_back(line.substr(slash + 1));
    }
    std::atomic<long> missing{0};
    const long long query = onTwoThreads(runs, [&](const FloorRun& run) {
        const int fd = ::open(run.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        for (const std::string& name : run.names) {
            struct statx status;
            if (::statx(fd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &status) != 0) {
                ++missing;
            }
        }
        ::close(fd);
    });
    const long long unlinks = onTwoThreads(runs, [&](const FloorRun& run) {
        const int fd = ::open(run.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        for (const std::string& name : run.names) {
            if (::unlinkat(fd, name.c_str(), 0) != 0) {
                ++missing;
            }
        }
        ::close(fd);
    });
    const long long rmdirs = elapsed([&] {
        for (const std::string& directory : directories) {
            if (::rmdir(directory.c_str()) != 0) {
                ++missing;
            }
        }
    });
    if (missing != 0) {
        std::fprintf(stderr, "benchtool floor: %ld entries could not be queried or removed\n",
                     missing.load());
        return 1;
    }
    std::printf("%lld %lld\n", query, unlinks + rmdirs);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "inusecost") == 0) {
        return inUseCost(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "treecost") == 0) {
        return treeCost(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "removecost") == 0) {
        return removeCost(argv[2]);
    }
    if (argc >= 4 && std::strcmp(argv[1], "tree") == 0) {
        return makeTree(argv[2], std::atol(argv[3]), argc > 4);
    }
    if (argc == 5 && std::strcmp(argv[1], "millionlog") == 0) {
        return millionLog(argv[2], argv[3], std::atol(argv[4]));
    }
    if (argc >= 4 && std::strcmp(argv[1], "run") == 0) {
        return runCommand(argv[2], argv + 3);
    }
    if (argc == 3 && std::strcmp(argv[1], "statcost") == 0) {
        return statCost(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "floor") == 0) {
        return floorCost(argv[2]);
    }
    if (argc == 2 && std::strcmp(argv[1], "faultcost") == 0) {
        return faultCost();
    }
    std::fprintf(stderr,
                 "usage: benchtool tree DIR N [EXEC] | run OUT CMD [ARG...] | statcost LIST | "
                 "faultcost | inusecost LIST | treecost LIST | removecost LIST | "
                 "millionlog LOG ROOT N | floor LIST\n");
    return 2;
}
