// SPDX-License-Identifier: MIT
// Reading install logs of 1,000 to 1,000,000 items, against a baseline that
// reads the same file into memory and splits it into lines. Each pair runs
// interleaved in one process so the ratio holds on a noisy machine.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/logformat.h"
#include "kernel/logger.h"
#include "util/file.h"
#include "util/language.h"

namespace {

std::string benchDirectory() {
    const char* dir = std::getenv("BENCH_DIR");
    return dir ? dir : "/tmp";
}

// A log shaped like a real product: files in nested directories, each
// directory after its content.
std::vector<std::pair<int, std::string>>& madeFiles() {
    static std::vector<std::pair<int, std::string>> made;
    return made;
}

const std::string& logFile(int items) {
    std::vector<std::pair<int, std::string>>& made = madeFiles();
    for (const auto& [n, path] : made) {
        if (n == items) {
            return path;
        }
    }
    uninstall::InstallLogHeader header;
    header.productName = L"Bench Product";
    header.language = uninstall::lang::English;
    std::string bytes;
    uninstall::logformat::appendHeader(bytes, header, items);
    int written = 0;
    for (int d = 0; written < items; ++d) {
        const std::wstring dir = L"/opt/bench-product/share/data/group" + std::to_wstring(d / 100) +
                                 L"/dir" + std::to_wstring(d);
        for (int f = 0; f < 99 && written < items - 1; ++f, ++written) {
            uninstall::logformat::appendItem(
                bytes, uninstall::KindFile,
                dir + L"/resource-file-" + std::to_wstring(f) + L".dat");
        }
        uninstall::logformat::appendItem(bytes, uninstall::KindDirectory, dir);
        ++written;
    }
    std::string path = benchDirectory() + "/bench-" + std::to_string(items) + ".log";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        std::fclose(out) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    made.emplace_back(items, path);
    return made.back().second;
}

void load(const std::string& path) {
    uninstall::File file{std::string_view(path)};
    uninstall::Logger logger;
    logger.load(file);
    benchmark::DoNotOptimize(logger.getItemCount());
}

// Reads the file whole and splits it at LF: the least any reader must do.
void readAndSplit(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    fstat(fd, &st);
    std::wstring text(static_cast<std::size_t>(st.st_size) / 4, L'\0');
    if (::read(fd, text.data(), static_cast<std::size_t>(st.st_size)) != st.st_size) {
        std::abort();
    }
    ::close(fd);
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\n') {
            lines.emplace_back(text, start, i - start);
            start = i + 1;
        }
    }
    benchmark::DoNotOptimize(lines.size());
}

// One untimed round first, for each contender alike. On a virtual machine
// the first touch of memory the guest has not used for a while can cost the
// host a fault per page, several times the work being measured; at a
// million items a run is a single iteration, so without the warm-up its
// figure would be that one-time cost instead of the reader's.
void BM_LoggerLoad(benchmark::State& state) {
    const std::string& path = logFile(static_cast<int>(state.range(0)));
    load(path);
    for (auto _ : state) {
        load(path);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReadAndSplit(benchmark::State& state) {
    const std::string& path = logFile(static_cast<int>(state.range(0)));
    readAndSplit(path);
    for (auto _ : state) {
        readAndSplit(path);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int n : {1000, 10000, 100000, 1000000}) {
        b->Arg(n);
    }
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_LoggerLoad)->Apply(sizes);
BENCHMARK(BM_ReadAndSplit)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    uninstall::selectLanguage(uninstall::lang::English);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Only the logs a run made: a filtered run must not write the others
    // just to delete them.
    for (const auto& [n, path] : madeFiles()) {
        std::remove(path.c_str());
    }
    return 0;
}
