// SPDX-License-Identifier: MIT
// mkinstalllog: writes the install log for a product directory, listing
// everything in it in an order the uninstaller can remove it by.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/logwriter.h"
#include "util/exception.h"
#include "util/unix/xstring_md.h"

namespace {

using uninstall::InstallLogHeader;
using uninstall::InstallLogWriter;
using uninstall::LogWriteError;
using uninstall::TreeEntry;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr int kFirstLanguage = 1;
constexpr int kLastLanguage = 10;

constexpr const char* kProgram = "mkinstalllog";
constexpr const char* kDefaultLogName = "install.log";
// The uninstaller's own executable: removed just before the directory, so
// that an interrupted removal can be started again.
constexpr const char* kUninstallerName = "uninstall";

constexpr const char* kHelp =
    "Usage: mkinstalllog [OPTION]... DIR\n"
    "Write the install log for the product directory DIR: every file, symbolic\n"
    "link and directory under DIR, and DIR itself, each before the directory\n"
    "that holds it. The log and DIR/uninstall are listed last.\n"
    "\n"
    "  --product NAME   product name (default: the base name of DIR)\n"
    "  --language N     language code 1..10 (default 1: the user's locale)\n"
    "  --hook LIB       uninstall hook library to name in the log\n"
    "  --output FILE    where to write the log (default: DIR/install.log)\n"
    "  --help           show this text and exit\n"
    "\n"
    "Exit status: 0 on success, 1 on failure, 2 on a usage error.\n";

// Thrown for bad command lines; the text is shown with a hint to --help.
struct UsageError {
    std::string text;
};

struct Options {
    std::string directory;
    std::string product;
    bool hasProduct = false;
    std::string hook;
    std::string output;
    int language = kFirstLanguage;
    bool help = false;
};

int parseLanguage(const std::string& text) {
    if (text.empty() || text.size() > 2 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        throw UsageError{"bad language '" + text + "': expected an integer 1..10"};
    }
    const int value = std::stoi(text);
    if (value < kFirstLanguage || value > kLastLanguage) {
        throw UsageError{"bad language '" + text + "': expected an integer 1..10"};
    }
    return value;
}

Options parseArguments(int argc, char** argv) {
    Options options;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        std::string name = arg;
        std::string value;
        bool hasValue = false;
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        if (name != "--product" && name != "--language" && name != "--hook" && name != "--output") {
            throw UsageError{"unknown option '" + arg + "'"};
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                throw UsageError{"option '" + name + "' needs a value"};
            }
            value = argv[++i];
        }
        if (name == "--product") {
            options.product = value;
            options.hasProduct = true;
        } else if (name == "--language") {
            options.language = parseLanguage(value);
        } else if (name == "--hook") {
            options.hook = value;
        } else {
            options.output = value;
        }
    }
    if (options.help) {
        return options;
    }
    if (operands.size() != 1) {
        throw UsageError{operands.empty() ? "missing product directory"
                                          : "more than one product directory given"};
    }
    options.directory = operands[0];
    return options;
}

// Wide text of a native string. Pure ASCII, the bulk of any product tree, is
// widened directly; anything else goes through the locale's conversion.
bool toWide(const std::string& text, std::wstring& out) {
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        out.assign(text.begin(), text.end());
        return true;
    }
    try {
        out = uninstall::fromNative(text);
        return true;
    } catch (const uninstall::Exception&) {
        return false;
    }
}

std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string resolve(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        return {};
    }
    std::string out = resolved;
    std::free(resolved);
    return out;
}

// Why `path` cannot be an item path of the log, or empty when it can. The
// uninstaller trims blanks and tabs around each path, so a name ending in one
// would name another file.
std::string unfitPath(const std::wstring& path) {
    std::string why = uninstall::validateLogText(path);
    if (why.empty() && (path.back() == L' ' || path.back() == L'\t')) {
        why = "ends with a blank or tab";
    }
    return why;
}

int run(const Options& options) {
    const std::string root = resolve(options.directory);
    struct stat status;
    if (root.empty() || ::stat(root.c_str(), &status) != 0) {
        throw LogWriteError("cannot find directory " + options.directory + ": " +
                            std::strerror(errno));
    }
    if (!S_ISDIR(status.st_mode)) {
        throw LogWriteError(options.directory + " is not a directory");
    }
    if (root == "/") {
        throw UsageError{"refusing to log the root directory"};
    }

    std::string output = root + "/" + kDefaultLogName;
    if (!options.output.empty()) {
        const std::string parent = resolve(parentOf(options.output));
        if (parent.empty()) {
            throw LogWriteError("cannot find the directory of " + options.output + ": " +
                                std::strerror(errno));
        }
        output = (parent == "/" ? "" : parent) + "/" + baseNameOf(options.output);
    }

    InstallLogHeader header;
    header.language = options.language;
    const std::string product = options.hasProduct ? options.product : baseNameOf(root);
    if (!toWide(product, header.productName) || !toWide(options.hook, header.hookLibrary)) {
        throw UsageError{"the product name or hook library cannot be converted in this locale"};
    }
    if (std::string why = uninstall::validateLogText(header.productName); !why.empty()) {
        throw UsageError{"the product name " + why};
    }
    if (std::string why = uninstall::validateLogText(header.hookLibrary); !why.empty()) {
        throw UsageError{"the hook library " + why};
    }

    // The log exists before the walk, so that a log inside the tree lists
    // itself like any other file.
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw LogWriteError("cannot create " + output + ": " + std::strerror(errno));
    }
    try {
        std::vector<std::string> lastNames;
        if (parentOf(output) == root && baseNameOf(output) != kUninstallerName) {
            lastNames.push_back(baseNameOf(output));
        }
        lastNames.push_back(kUninstallerName);
        const std::vector<TreeEntry> entries = uninstall::listProductTree(root, lastNames);
        if (entries.size() > static_cast<std::size_t>(INT_MAX)) {
            throw LogWriteError("too many entries for one log");
        }

        InstallLogWriter writer(fd, output);
        writer.writeHeader(header, static_cast<std::int64_t>(entries.size()));
        std::wstring path;
        for (const TreeEntry& entry : entries) {
            if (!toWide(entry.nativePath, path)) {
                throw LogWriteError("cannot convert " + entry.nativePath +
                                    " in this locale (set LC_ALL or LC_CTYPE)");
            }
            if (std::string why = unfitPath(path); !why.empty()) {
                throw LogWriteError("cannot log " + entry.nativePath + ": the path " + why);
            }
            writer.writeItem(entry.kind, path);
        }
        writer.finish();
        if (::close(fd) != 0) {
            throw LogWriteError("cannot write " + output + ": " + std::strerror(errno));
        }
    } catch (...) {
        ::close(fd);
        // A partial log would list less than is there; none is better.
        ::unlink(output.c_str());
        throw;
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "");
    try {
        const Options options = parseArguments(argc, argv);
        if (options.help) {
            std::fputs(kHelp, stdout);
            return kExitOk;
        }
        return run(options);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram,
                     e.text.c_str(), kProgram);
        return kExitUsage;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
        return kExitFailure;
    } catch (const uninstall::Exception& e) {
        std::fprintf(stderr, "%s: %s\n", kProgram,
                     uninstall::toNativeLenient(e.getMessage() ? e.getMessage() : L"").c_str());
        return kExitFailure;
    }
}
