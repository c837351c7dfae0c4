// SPDX-License-Identifier: MIT
// The process table: which processes run a given file.
#include "util/unix/exec.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "util/assertions.h"
#include "util/exception.h"
#include "util/unix/handles.h"
#include "util/unix/xstring_md.h"

namespace uninstall {

namespace {

constexpr const AssertionSite& kPidFormat = assertion::PidFormat;

constexpr const char* kDigits = "0123456789";
constexpr const char* kExeLink = "exe";

// Process entries are the ones named by digits only; "self", "thread-self"
// and the kernel's files are not processes of their own.
bool isProcessEntry(const char* name) {
    const std::size_t length = std::strlen(name);
    return length > 0 && std::strspn(name, kDigits) == length;
}

std::string exeLinkOf(const std::string& procRoot, std::string_view entry) {
    std::string path = procRoot;
    path += '/';
    path += entry;
    path += '/';
    path += kExeLink;
    return path;
}

// The calling process's id as its entry name.
std::string ownEntryName() {
    char buffer[32];
    const int length = std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(getpid()));
    check(length >= 0 && length < static_cast<int>(sizeof buffer), kPidFormat);
    return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace

ProcessTable ProcessTable::snapshot(const std::string& procRoot) {
    ProcessTable table;
    const std::string own = exeLinkOf(procRoot, ownEntryName());
    struct stat info;
    if (stat(own.c_str(), &info) == 0) {
        table.ownKnown = true;
        table.own = FileId{info.st_dev, info.st_ino};
    }

    DirectoryStream dir(opendir(procRoot.c_str()));
    if (!dir) {
        return table;
    }
    table.tableReadable = true;
    while (const dirent64* entry = readdir64(dir.get())) {
        if (!isProcessEntry(entry->d_name)) {
            continue;
        }
        // Entries that cannot be examined (other users' processes, kernel
        // threads, processes that ended meanwhile) do not count.
        if (stat(exeLinkOf(procRoot, entry->d_name).c_str(), &info) == 0) {
            table.executables.push_back(FileId{info.st_dev, info.st_ino});
        }
    }
    return table;
}

int ProcessTable::countRunning(std::wstring_view path) const {
    if (!tableReadable) {
        return -1;
    }
    const std::string native = toNative(path);
    struct stat info;
    if (stat(native.c_str(), &info) != 0) {
        return 0;
    }
    return countRunning(info);
}

int ProcessTable::countRunning(const struct stat& status) const {
    if (!tableReadable) {
        return -1;
    }
    const FileId target{status.st_dev, status.st_ino};
    int count = 0;
    for (const FileId& id : executables) {
        if (id == target) {
            ++count;
        }
    }
    return count;
}

bool ProcessTable::isOwn(std::wstring_view path) const {
    const std::string native = toNative(path);
    struct stat info;
    if (!ownKnown || stat(native.c_str(), &info) != 0) {
        return false;
    }
    return isOwn(info);
}

bool ProcessTable::isOwn(const struct stat& status) const {
    return ownKnown && own == FileId{status.st_dev, status.st_ino};
}

int countProcessesRunning(std::wstring_view path) {
    return ProcessTable::snapshot().countRunning(path);
}

bool isOwnExecutable(std::wstring_view path) {
    return isSameFile(toNative(path), exeLinkOf(kProcRoot, ownEntryName()));
}

bool isSameFile(const std::string& a, const std::string& b) {
    struct stat first;
    if (stat(a.c_str(), &first) != 0) {
        return false;
    }
    struct stat second;
    if (stat(b.c_str(), &second) != 0) {
        return false;
    }
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace uninstall
