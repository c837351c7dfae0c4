// SPDX-License-Identifier: MIT
// mkinstalllog: writes the install log for a product directory, listing
// everything in it in an order the uninstaller can remove it by.
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/contentrecord.h"
#include "kernel/logger.h"
#include "mkinstalllog/logwriter.h"
#include "mkinstalllog/outputfile.h"
#include "mkinstalllog/pathmap.h"
#include "mkinstalllog/producttree.h"
#include "util/exception.h"
#include "util/unix/handles.h"
#include "util/unix/xstring_md.h"

#ifndef UNINSTALL_VERSION
#define UNINSTALL_VERSION "unknown"
#endif

namespace {

using uninstall::baseNameOf;
using uninstall::InstallLogHeader;
using uninstall::InstallLogWriter;
using uninstall::isUnder;
using uninstall::LogWriteError;
using uninstall::parentOf;
using uninstall::PathMapper;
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
// Where `make install` puts the uninstaller template, relative to the
// directory that holds mkinstalllog (the build tree mirrors it).
constexpr const char* kTemplateFromBindir = "../lib/uninstall/uninstall";

constexpr const char* kHelp =
    "Usage: mkinstalllog [OPTION]... DIR\n"
    "Write the install log for the product directory DIR: every file, symbolic\n"
    "link and directory under DIR, and DIR itself, each before the directory\n"
    "that holds it. The log and DIR/uninstall are listed last. Beside the log,\n"
    "its content record (the log's name and .record) keeps each file's size and\n"
    "SHA-256 and each link's target, so that the uninstaller keeps what changed.\n"
    "\n"
    "  --product NAME      product name (default: the base name of DIR)\n"
    "  --language N        language code 1..10 (default 1: the user's locale)\n"
    "  --hook LIB          uninstall hook to name in the log: a library, or an\n"
    "                      executable script beginning with #!\n"
    "  --output FILE       where to write the log (default: DIR/install.log)\n"
    "  --relative          log the items inside DIR relative to it, so that the\n"
    "                      product may be moved\n"
    "  --root STAGE        DIR lies in the staging tree STAGE: log every path as\n"
    "                      it will be after installation, without STAGE\n"
    "  --from-list FILE    log the files listed in FILE (one path per line, - for\n"
    "                      standard input) and the directories below DIR that\n"
    "                      hold them, instead of everything under DIR\n"
    "  --exclude PATTERN   leave out, and do not look into, the entries that\n"
    "                      PATTERN matches: its base name without a '/', else\n"
    "                      the path relative to DIR (or installed, with a\n"
    "                      leading '/'); may be repeated\n"
    "  --config PATTERN    the entries PATTERN matches (as for --exclude) are\n"
    "                      configuration files; may be repeated\n"
    "  --no-record         write no content record (the log as without one)\n"
    "  --recursive SUBDIR  log the directory SUBDIR of DIR as one item removed\n"
    "                      with all it holds then, without listing its content;\n"
    "                      may be repeated\n"
    "  --with-uninstaller[=PROGRAM]\n"
    "                      copy the uninstaller (default: the one installed with\n"
    "                      mkinstalllog) to DIR/uninstall and log it\n"
    "  --help              show this text and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 on failure, 2 on a usage error.\n";

constexpr const char* kVersion =
    "mkinstalllog (uninstall) " UNINSTALL_VERSION
    "\n"
    "Copyright (c) 2026 The uninstall authors\n"
    "License MIT: <https://opensource.org/licenses/MIT>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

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
    std::string stage;
    std::string list;
    bool hasList = false;
    std::vector<std::string> excludes;
    std::vector<std::string> recursive;
    std::vector<std::string> configs;
    bool relative = false;
    bool record = true;
    bool withUninstaller = false;
    std::string uninstallerTemplate;
    int language = kFirstLanguage;
    bool help = false;
    bool version = false;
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
        if (arg == "--version") {
            options.version = true;
            continue;
        }
        if (arg == "--relative") {
            options.relative = true;
            continue;
        }
        if (arg == "--no-record") {
            options.record = false;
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
        if (name == "--with-uninstaller") {
            options.withUninstaller = true;
            options.uninstallerTemplate = value;
            if (hasValue && value.empty()) {
                throw UsageError{"option '--with-uninstaller=' needs a program"};
            }
            continue;
        }
        if (name != "--product" && name != "--language" && name != "--hook" && name != "--output" &&
            name != "--root" && name != "--from-list" && name != "--exclude" &&
            name != "--recursive" && name != "--config") {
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
        } else if (name == "--root") {
            options.stage = value;
        } else if (name == "--from-list") {
            options.list = value;
            options.hasList = true;
        } else if (name == "--exclude" || name == "--recursive" || name == "--config") {
            if (value.empty()) {
                throw UsageError{"option '" + name + "' needs a non-empty value"};
            }
            (name == "--exclude"     ? options.excludes
             : name == "--recursive" ? options.recursive
                                     : options.configs)
                .push_back(value);
        } else {
            options.output = value;
        }
    }
    if (options.help || options.version) {
        return options;
    }
    if (operands.size() != 1) {
        throw UsageError{operands.empty() ? "missing product directory"
                                          : "more than one product directory given"};
    }
    options.directory = operands[0];
    return options;
}

void warn(const std::string& text) {
    std::fprintf(stderr, "%s: warning: %s\n", kProgram, text.c_str());
}

// Wide text of a native string. Logged file names are read as UTF-8 whatever
// the locale (`NameForm::Utf8`), so that a log written in a build container
// (C locale) or under a single-byte locale names the same files as one
// written under UTF-8, and a name that is no UTF-8 has no text to log. The
// header's texts come from the command line, in the user's locale. Pure
// ASCII, the bulk of any product tree, is widened directly.
bool toWide(const std::string& text, std::wstring& out,
            uninstall::NameForm form = uninstall::NameForm::Locale) {
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        out.assign(text.begin(), text.end());
        return true;
    }
    try {
        out = form == uninstall::NameForm::Utf8 ? uninstall::pathFromNative(text, form)
                                                : uninstall::fromNative(text);
        return true;
    } catch (const uninstall::Exception&) {
        return false;
    }
}

std::string resolve(const std::string& path) {
    const uninstall::MallocPtr<char> resolved(::realpath(path.c_str(), nullptr));
    return resolved ? std::string(resolved.get()) : std::string();
}

std::string currentDirectory() {
    const uninstall::MallocPtr<char> cwd(::getcwd(nullptr, 0));
    if (!cwd) {
        throw LogWriteError(std::string("cannot find the current directory: ") +
                            std::strerror(errno));
    }
    return cwd.get();
}

bool isRegularFile(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool exists(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

// Whether `path` is a file beginning with "#!" that nobody may execute: a
// hook meant as a script, which the uninstaller would try to load as a
// library.
bool isScriptNotExecutable(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) {
        return false;
    }
    char magic[2] = {};
    std::ifstream(path, std::ios::binary).read(magic, sizeof magic);
    return magic[0] == '#' && magic[1] == '!';
}

// Why `path` cannot be an item path of the log, or empty when it can. The
// uninstaller trims blanks and tabs around each path, so a name starting or
// ending with one would name another file.
std::string unfitPath(const std::wstring& path) {
    std::string why = uninstall::validateLogText(path);
    if (why.empty() && (path.back() == L' ' || path.back() == L'\t')) {
        why = "ends with a blank or tab";
    }
    if (why.empty() && (path.front() == L' ' || path.front() == L'\t')) {
        why = "starts with a blank or tab";
    }
    return why;
}

// Whether an entry is one --exclude leaves out (or one --config marks). A
// pattern without '/' is
// matched against the base name, one with a leading '/' against the
// installed path, any other against the path relative to the product
// directory (never matching outside it).
class Exclusions {
  public:
    Exclusions(const std::vector<std::string>& patterns, const PathMapper& mapper,
               const std::string& product)
        : mapper(mapper), product(mapper.installed(product)) {
        for (std::string pattern : patterns) {
            while (pattern.size() > 1 && pattern.back() == '/') {
                pattern.pop_back();
            }
            this->patterns.push_back(std::move(pattern));
        }
    }

    bool empty() const { return patterns.empty(); }

    bool operator()(const std::string& onDisk) const {
        const std::string path = mapper.installed(onDisk);
        const std::string name = path.substr(path.rfind('/') + 1);
        for (const std::string& pattern : patterns) {
            if (pattern.find('/') == std::string::npos) {
                if (::fnmatch(pattern.c_str(), name.c_str(), 0) == 0) {
                    return true;
                }
            } else if (pattern[0] == '/') {
                if (::fnmatch(pattern.c_str(), path.c_str(), FNM_PATHNAME) == 0) {
                    return true;
                }
            } else if (isUnder(path, product) &&
                       ::fnmatch(pattern.c_str(), path.c_str() + product.size() + 1,
                                 FNM_PATHNAME) == 0) {
                return true;
            }
        }
        return false;
    }

  private:
    const PathMapper& mapper;
    std::string product;
    std::vector<std::string> patterns;
};

// Directories of the system that other software shares (matched with
// FNM_PATHNAME against installed paths): never a product's own, though a
// list of installed files leads to them.
constexpr const char* kSharedDirectories[] = {
    "/",          "/bin",     "/boot",    "/etc",       "/etc/opt", "/home",      "/lib",
    "/lib32",     "/lib64",   "/libx32",  "/media",     "/mnt",     "/opt",       "/root",
    "/run",       "/sbin",    "/srv",     "/tmp",       "/var",     "/var/cache", "/var/lib",
    "/var/local", "/var/log", "/var/opt", "/var/spool", "/var/tmp",
};
// The same below /usr and /usr/local.
constexpr const char* kUsrPrefixes[] = {"/usr", "/usr/local"};
constexpr const char* kSharedBelowUsr[] = {
    "",
    "/bin",
    "/etc",
    "/games",
    "/include",
    "/lib",
    "/lib32",
    "/lib64",
    "/libx32",
    "/libexec",
    "/lib/*-linux-*",
    "/lib/cmake",
    "/lib/pkgconfig",
    "/lib/*-linux-*/cmake",
    "/lib/*-linux-*/pkgconfig",
    "/man",
    "/sbin",
    "/share",
    "/share/aclocal",
    "/share/applications",
    "/share/bash-completion",
    "/share/bash-completion/completions",
    "/share/cmake",
    "/share/doc",
    "/share/fonts",
    "/share/icons",
    "/share/icons/hicolor",
    "/share/info",
    "/share/locale",
    "/share/man",
    "/share/man/man[1-9n]",
    "/share/metainfo",
    "/share/mime",
    "/share/pixmaps",
    "/share/pkgconfig",
    "/share/zsh",
    "/share/zsh/site-functions",
    "/src",
};

bool isSharedDirectory(const std::string& installed) {
    for (const char* pattern : kSharedDirectories) {
        if (installed == pattern) {
            return true;
        }
    }
    for (const char* prefix : kUsrPrefixes) {
        for (const char* below : kSharedBelowUsr) {
            const std::string pattern = std::string(prefix) + below;
            if (::fnmatch(pattern.c_str(), installed.c_str(), FNM_PATHNAME) == 0) {
                return true;
            }
        }
    }
    return false;
}

// The directories named by --recursive, as absolute paths on disk: each a
// real directory strictly inside the product directory `root`, reached
// without a symbolic link, neither excluded nor inside another of them.
std::vector<std::string> recursiveDirectories(const Options& options, const std::string& stage,
                                              const std::string& root, const PathMapper& mapper,
                                              const Exclusions& excluded) {
    std::vector<std::string> out;
    for (const std::string& named : options.recursive) {
        std::string path = uninstall::lexicallyNormal(named, root);
        // An absolute name may be the installed path, as in a list. Unlike
        // a list's line (PathMapper::onDisk), one that is the staging tree
        // itself is taken as installed.
        if (named[0] == '/' && !stage.empty() && !isUnder(path, stage)) {
            path = stage + path;
        }
        if (!isUnder(path, root)) {
            throw UsageError{"--recursive " + named + ": not inside " + options.directory};
        }
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0) {
            throw LogWriteError("cannot find directory " + path + ": " + std::strerror(errno));
        }
        if (!S_ISDIR(status.st_mode) || resolve(path) != path) {
            throw LogWriteError("cannot log " + path +
                                " as a recursive directory: it is not a directory, or a "
                                "symbolic link leads to it");
        }
        if (isSharedDirectory(mapper.installed(path))) {
            throw LogWriteError("refusing to log " + mapper.installed(path) +
                                ", a directory other software shares, as a recursive directory");
        }
        for (std::string at = path; at != root; at = parentOf(at)) {
            if (excluded(at)) {
                throw UsageError{"--recursive " + named + ": " + at + " is excluded"};
            }
        }
        if (std::find(out.begin(), out.end(), path) != out.end()) {
            continue;
        }
        out.push_back(std::move(path));
    }
    for (const std::string& path : out) {
        for (const std::string& other : out) {
            if (isUnder(path, other)) {
                throw UsageError{"--recursive: " + path + " lies in " + other +
                                 ", itself logged as a recursive directory"};
            }
        }
    }
    return out;
}

// The paths named in a list file, one per line, as they stand on disk.
std::vector<std::string> readList(const Options& options, const std::string& stage,
                                  const PathMapper& mapper) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (options.list != "-") {
        file.open(options.list, std::ios::binary);
        if (!file) {
            throw LogWriteError("cannot read " + options.list + ": " + std::strerror(errno));
        }
        in = &file;
    }
    const std::string cwd = currentDirectory();
    std::vector<std::string> paths;
    for (std::string line; std::getline(*in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        std::string path = mapper.onDisk(uninstall::lexicallyNormal(line, cwd));
        if (path == (stage.empty() ? "/" : stage)) {
            throw LogWriteError("refusing to log the root directory, listed in " + options.list);
        }
        paths.push_back(std::move(path));
    }
    if (in->bad()) {
        throw LogWriteError("cannot read " + options.list);
    }
    return paths;
}

// The content record of a log, written beside it as the log's items are:
// one line each, in the same order (kernel/contentrecord.h).
class RecordWriter {
  public:
    RecordWriter(const std::string& path, const Exclusions& configs)
        : file(path, 0644), configs(configs) {
        buffer.reserve(kFlushBytes + 4096);
        buffer += uninstall::contentrecord::kSignature;
        buffer.push_back('\n');
    }

    const uninstall::ReplacingFile& output() const { return file; }

    // The entry on disk at `nativePath`, logged as `logged` (UTF-8); `own`
    // for the log, the record and the uninstaller, which the uninstaller
    // never compares.
    void add(const std::string& nativePath, const std::string& logged, bool own) {
        uninstall::RecordedItem item;
        if (!own) {
            if (const int error = observe(nativePath, item); error != 0) {
                // Gone, or swapped for a link, since the walk met it: what
                // stands there now is not what the log names.
                warn("cannot record " + nativePath + ": " + std::strerror(error) +
                     "; the uninstaller will not compare it");
                item = {};
                item.type = uninstall::RecordedType::Unrecorded;
            }
            item.config = configs(nativePath);
        }
        item.path = logged;
        uninstall::contentrecord::appendLine(buffer, item);
        if (buffer.size() >= kFlushBytes) {
            flush();
        }
    }

    // Writes what is buffered and puts the record in place.
    void commit() {
        flush();
        file.commit();
    }

  private:
    static constexpr std::size_t kFlushBytes = std::size_t{1} << 20;

    // The entry at the absolute `nativePath`, reached one directory at a
    // time from "/" without following a link, as the walk reached it: a
    // directory swapped for a link meanwhile never leads to what the link
    // names. The last directory stays open for the entries beside it.
    int observe(const std::string& nativePath, uninstall::RecordedItem& item) {
        const std::size_t slash = nativePath.rfind('/');
        const std::string parent = nativePath.substr(0, slash);
        if (!directory.valid() || parent != directoryPath) {
            directoryPath.clear();
            directory = uninstall::UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            for (std::size_t start = 1; directory.valid() && start <= parent.size();) {
                std::size_t end = parent.find('/', start);
                if (end == std::string::npos) {
                    end = parent.size();
                }
                const std::string name = parent.substr(start, end - start);
                if (!name.empty()) {
                    directory = uninstall::UniqueFd(
                        ::openat(directory.get(), name.c_str(),
                                 O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                }
                start = end + 1;
            }
            if (!directory.valid()) {
                return errno;
            }
            directoryPath = parent;
        }
        return uninstall::observeEntry(directory.get(), nativePath.c_str() + slash + 1, item);
    }

    void flush() {
        if (const int error = uninstall::writeAll(file.fd(), buffer); error != 0) {
            throw LogWriteError("cannot write " + file.path() + ": " + std::strerror(error));
        }
        buffer.clear();
    }

    uninstall::ReplacingFile file;
    const Exclusions& configs;
    std::string buffer;
    uninstall::UniqueFd directory;
    std::string directoryPath;
};

std::string uninstallerTemplate(const Options& options) {
    if (!options.uninstallerTemplate.empty()) {
        return options.uninstallerTemplate;
    }
    const std::string self = resolve("/proc/self/exe");
    return parentOf(self) + "/" + kTemplateFromBindir;
}

// The staging tree --root names, resolved: empty without one, and for "/".
std::string stagingTree(const Options& options) {
    if (options.stage.empty()) {
        return {};
    }
    std::string stage = resolve(options.stage);
    struct stat status;
    if (stage.empty() || ::stat(stage.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        throw LogWriteError("cannot find staging directory " + options.stage);
    }
    if (stage == "/") {
        stage.clear();
    }
    return stage;
}

// The product directory DIR, resolved: a directory other than the root (of
// the system or the staging tree), inside the staging tree when there is one.
std::string productDirectory(const Options& options, const std::string& stage) {
    const std::string root = resolve(options.directory);
    struct stat status;
    if (root.empty() || ::stat(root.c_str(), &status) != 0) {
        throw LogWriteError("cannot find directory " + options.directory + ": " +
                            std::strerror(errno));
    }
    if (!S_ISDIR(status.st_mode)) {
        throw LogWriteError(options.directory + " is not a directory");
    }
    if (root == "/" || (!stage.empty() && root == stage)) {
        throw UsageError{"refusing to log the root directory"};
    }
    if (!stage.empty() && !isUnder(root, stage)) {
        throw UsageError{options.directory + " is not inside the staging directory " +
                         options.stage};
    }
    return root;
}

// Where the log and its content record go.
struct LogPlace {
    std::string log;
    std::string record;
    bool inProduct = false;  // directly in the product directory
};

LogPlace placeOfLog(const Options& options, const std::string& root) {
    LogPlace place;
    place.log = root + "/" + kDefaultLogName;
    if (!options.output.empty()) {
        const std::string parent = resolve(parentOf(options.output));
        if (parent.empty()) {
            throw LogWriteError("cannot find the directory of " + options.output + ": " +
                                std::strerror(errno));
        }
        place.log = (parent == "/" ? "" : parent) + "/" + baseNameOf(options.output);
    }
    place.inProduct = parentOf(place.log) == root;
    if (place.inProduct && baseNameOf(place.log) == kUninstallerName) {
        throw UsageError{"the log cannot be written over the uninstaller"};
    }
    place.record =
        parentOf(place.log) + "/" + uninstall::contentrecord::recordName(baseNameOf(place.log));
    return place;
}

// The log's header as the options give it, each text checked.
InstallLogHeader logHeader(const Options& options, const std::string& root) {
    InstallLogHeader header;
    header.language = options.language;
    const std::string product = options.hasProduct ? options.product : baseNameOf(root);
    if (!toWide(product, header.productName) || !toWide(options.hook, header.hookLibrary)) {
        throw UsageError{"the product name or hook library cannot be converted in this locale"};
    }
    if (std::string why = uninstall::validateLogText(header.productName); !why.empty()) {
        // Without --product the name is the directory's: say which.
        throw UsageError{"the product name " +
                         (options.hasProduct ? std::string() : "(the name of " + root + ") ") +
                         why};
    }
    if (std::string why = header.hookLibrary.empty()
                              ? uninstall::validateLogText(header.hookLibrary)
                              : unfitPath(header.hookLibrary);
        !why.empty()) {
        throw UsageError{"the hook library " + why};
    }
    return header;
}

// Warns about a hook that will not be there, or that will be loaded as a
// library though it is a script. A bare name is looked up by the dynamic
// loader, and cannot be checked.
void checkHook(const Options& options, const std::string& stage, const std::string& root) {
    if (options.hook.find('/') == std::string::npos) {
        return;
    }
    const std::string hookOnDisk =
        options.hook[0] == '/' ? stage + options.hook : root + "/" + options.hook;
    if (!exists(hookOnDisk)) {
        warn("the hook library " + options.hook + " does not exist");
    } else if (isScriptNotExecutable(hookOnDisk)) {
        warn("the hook " + options.hook +
             " begins with #! but is not executable: it would be loaded as a library");
    }
}

// The log and its record, written beside their places and renamed over them
// at the end, so that a failed run leaves whatever was there before.
struct Outputs {
    Outputs(const LogPlace& place, bool withRecord, const Exclusions& configs)
        : place(place), log(place.log, 0644) {
        if (withRecord) {
            record.emplace(place.record, configs);
        }
    }

    LogPlace place;
    uninstall::ReplacingFile log;
    std::optional<RecordWriter> record;
};

// The uninstaller in the product directory, returned: copied there with
// --with-uninstaller, otherwise only looked for.
std::string placeUninstaller(const Options& options, const std::string& root) {
    const std::string uninstaller = root + "/" + kUninstallerName;
    if (options.withUninstaller) {
        uninstall::installProgram(uninstallerTemplate(options), uninstaller);
    } else if (!isRegularFile(uninstaller)) {
        warn(root + " holds no uninstall program: copy it there, or use --with-uninstaller");
    }
    return uninstaller;
}

// The product's entries on disk, walked or from the list `listed`, in
// removal order; the uninstaller last but the directory, and neither the
// log nor its record (nor their temporary files) where they lie directly in
// the product directory.
std::vector<TreeEntry> productEntries(const Options& options, const std::string& stage,
                                      const std::string& root, const PathMapper& mapper,
                                      const Exclusions& excluded,
                                      const std::vector<std::string>& listed,
                                      const Outputs& outputs) {
    uninstall::TreeWalkOptions walk;
    walk.lastNames = {kUninstallerName};
    if (!excluded.empty()) {
        walk.excluded = [&excluded](const std::string& path) { return excluded(path); };
    }
    walk.recursiveDirectories = recursiveDirectories(options, stage, root, mapper, excluded);
    if (outputs.place.inProduct) {
        walk.skippedNames = {baseNameOf(outputs.place.log), outputs.log.temporaryName()};
        if (outputs.record) {
            walk.skippedNames.push_back(baseNameOf(outputs.place.record));
            walk.skippedNames.push_back(outputs.record->output().temporaryName());
        }
    }
    if (options.hasList) {
        return uninstall::listNamedFiles(root, listed, walk);
    }
    return uninstall::listProductTree(root, walk);
}

// Puts the copied uninstaller, the log and its record among `entries`: the
// uninstaller last but the product directory, the log (and before it the
// record) just before the directory that holds them, or before the
// uninstaller in the product directory itself.
void addOwnFiles(std::vector<TreeEntry>& entries, const Options& options, const std::string& root,
                 const std::string& uninstaller, const Outputs& outputs) {
    if (options.withUninstaller &&
        (entries.size() < 2 || entries[entries.size() - 2].nativePath != uninstaller)) {
        entries.insert(entries.end() - 1, {uninstall::KindFile, uninstaller});
    }
    const std::string& output = outputs.place.log;
    const std::string& recordPath = outputs.place.record;
    // The record, when written, goes with the log and just before it: an
    // uninstaller that knows nothing of it removes it all the same.
    std::vector<TreeEntry> logFiles;
    if (outputs.record) {
        logFiles.push_back({uninstall::KindFile, recordPath});
    }
    logFiles.push_back({uninstall::KindFile, output});
    if (outputs.place.inProduct) {
        // The log goes before the uninstaller, which is removed last.
        const bool uninstallerLast =
            entries.size() >= 2 && entries[entries.size() - 2].nativePath == uninstaller;
        entries.insert(entries.end() - (uninstallerLast ? 2 : 1), logFiles.begin(), logFiles.end());
    } else if (isUnder(output, root)) {
        // Deeper in the product: the log as it will be, not the temporary
        // file the walk may have met, just before its directory.
        std::vector<std::string> temporaries = {parentOf(output) + "/" +
                                                outputs.log.temporaryName()};
        if (outputs.record) {
            temporaries.push_back(parentOf(output) + "/" +
                                  outputs.record->output().temporaryName());
        }
        std::erase_if(entries, [&](const TreeEntry& entry) {
            return entry.nativePath == output || entry.nativePath == recordPath ||
                   std::find(temporaries.begin(), temporaries.end(), entry.nativePath) !=
                       temporaries.end();
        });
        const auto parent = std::find_if(
            entries.begin(), entries.end(),
            [&](const TreeEntry& entry) { return entry.nativePath == parentOf(output); });
        entries.insert(parent, logFiles.begin(), logFiles.end());
    }
}

// Writes the log of `entries` (and their record), and puts both in place.
void writeLog(const std::vector<TreeEntry>& entries, const InstallLogHeader& header,
              const PathMapper& mapper, const std::string& uninstaller, Outputs& outputs) {
    if (entries.size() > static_cast<std::size_t>(INT_MAX)) {
        throw LogWriteError("too many entries for one log");
    }
    const std::string& output = outputs.place.log;
    InstallLogWriter writer(outputs.log.fd(), output);
    writer.writeHeader(header, static_cast<std::int64_t>(entries.size()));
    std::wstring path;
    for (const TreeEntry& entry : entries) {
        if (entry.kind == uninstall::KindDirectory &&
            isSharedDirectory(mapper.installed(entry.nativePath))) {
            warn(mapper.installed(entry.nativePath) +
                 " is a directory other software shares, logged as the product's own: the "
                 "uninstaller will try to remove it (give a directory of the product's own as "
                 "DIR)");
        }
        const std::string logged = mapper.logged(entry.nativePath);
        if (!toWide(logged, path, uninstall::NameForm::Utf8)) {
            throw LogWriteError("cannot convert " + entry.nativePath + ": the name is not UTF-8");
        }
        if (std::string why = unfitPath(path); !why.empty()) {
            throw LogWriteError("cannot log " + entry.nativePath + ": the path " + why);
        }
        writer.writeItem(entry.kind, path);
        if (outputs.record) {
            const bool own = entry.nativePath == output ||
                             entry.nativePath == outputs.place.record ||
                             entry.nativePath == uninstaller;
            outputs.record->add(entry.nativePath, logged, own);
        }
    }
    writer.finish();
    // In place before the log: a log is never without the record written
    // for it (a failure in between leaves a record that does not match the
    // old log, which is then not used).
    if (outputs.record) {
        outputs.record->commit();
    }
    outputs.log.commit();
}

int run(const Options& options) {
    const std::string stage = stagingTree(options);
    const std::string root = productDirectory(options, stage);
    const PathMapper mapper(stage, root, options.relative);
    const Exclusions excluded(options.excludes, mapper, root);
    const Exclusions configs(options.configs, mapper, root);
    const LogPlace place = placeOfLog(options, root);
    const InstallLogHeader header = logHeader(options, root);
    checkHook(options, stage, root);
    std::vector<std::string> listed;
    if (options.hasList) {
        listed = readList(options, stage, mapper);
    }
    Outputs outputs(place, options.record, configs);
    const std::string uninstaller = placeUninstaller(options, root);
    std::vector<TreeEntry> entries =
        productEntries(options, stage, root, mapper, excluded, listed, outputs);
    addOwnFiles(entries, options, root, uninstaller, outputs);
    writeLog(entries, header, mapper, uninstaller, outputs);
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
        if (options.version) {
            std::fputs(kVersion, stdout);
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
