// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the install-log reader as the image of install.log.
#include <sys/mman.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "kernel/logger.h"
#include "util/exception.h"
#include "util/file.h"
#include "util/language.h"

namespace {

int imageDescriptor() {
    // An in-memory file, reached through /proc/self/fd: no disk traffic per
    // input, and the reader still goes through stat, open and read.
    static int fd = [] {
        int d = memfd_create("install.log", 0);
        if (d < 0) {
            std::abort();
        }
        return d;
    }();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("LC_ALL", "C.UTF-8", 1);
    uninstall::selectLanguage(uninstall::lang::English);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int fd = imageDescriptor();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    uninstall::File file{std::string_view(path)};
    uninstall::Logger logger;
    try {
        logger.load(file);
        // Whatever was accepted must satisfy the model's own rules: a known
        // language, known kinds, paths of one line each that are not only
        // blanks, ended by a zero in the Logger's storage, and no item twice.
        if (logger.getLanguage() < uninstall::lang::FromLocale ||
            logger.getLanguage() > uninstall::lang::BrazilianPortuguese) {
            std::abort();
        }
        std::set<std::pair<int, std::wstring_view>> seen;
        for (const auto& item : logger.getItems()) {
            if (item.kind < 0 || item.kind >= uninstall::kItemKindCount ||
                item.path.find_first_not_of(L" \t") == std::wstring_view::npos ||
                item.path.find(L'\n') != std::wstring_view::npos ||
                item.path.data()[item.path.size()] != L'\0' ||
                !seen.emplace(item.kind, item.path).second) {
                std::abort();
            }
        }
        (void)logger.getFileAndDirectoryPaths();
        (void)logger.getProductName();
    } catch (const uninstall::FatalError& e) {
        // A corrupt log always says where and why, on a second line.
        const std::wstring_view text = e.getMessage() ? e.getMessage() : L"";
        if (text.empty() || (text.starts_with(L"Installation log file") &&
                             text.find(L"\nLine ") == std::wstring_view::npos)) {
            std::abort();
        }
    }
    return 0;
}
