// SPDX-License-Identifier: MIT
#include "uninstaller/report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>

#include "util/unix/handles.h"

namespace uninstall {

namespace {

using nlohmann::json;

constexpr char32_t kReplacement = 0xFFFD;

bool isScalarValue(std::uint32_t unit) {
    return unit <= 0x10FFFF && (unit < 0xD800 || unit > 0xDFFF);
}

void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The text as UTF-8, and whether that is exact.
std::string utf8(std::wstring_view text, bool& exact) {
    std::string out;
    out.reserve(text.size());
    exact = true;
    for (wchar_t c : text) {
        const auto unit = static_cast<std::uint32_t>(c);
        if (isScalarValue(unit)) {
            appendUtf8(out, unit);
        } else {
            appendUtf8(out, kReplacement);
            exact = false;
        }
    }
    return out;
}

// Sets `object[field]` to `text`; where UTF-8 cannot carry it exactly, the
// units follow in field + "_units".
void putText(json& object, const std::string& field, std::wstring_view text) {
    bool exact = true;
    object[field] = utf8(text, exact);
    if (!exact) {
        json units = json::array();
        for (wchar_t c : text) {
            units.push_back(static_cast<std::uint32_t>(c));
        }
        object[field + "_units"] = std::move(units);
    }
}

json entries(const std::vector<RunReport::Entry>& list, bool withProcesses) {
    json out = json::array();
    for (const RunReport::Entry& entry : list) {
        json item = json::object();
        putText(item, "path", entry.path);
        putText(item, "reason", entry.reason);
        if (withProcesses) {
            json processes = json::array();
            for (const RunReport::Process& process : entry.processes) {
                json p = json::object();
                p["pid"] = process.pid;
                putText(p, "name", process.name);
                processes.push_back(std::move(p));
            }
            item["processes"] = std::move(processes);
        }
        out.push_back(std::move(item));
    }
    return out;
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

const char* outcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Removed:
            return "removed";
        case Outcome::Declined:
            return "declined";
        case Outcome::Blocked:
            return "blocked";
        case Outcome::Partial:
            return "partial";
        case Outcome::Interrupted:
            return "interrupted";
        case Outcome::Error:
            break;
    }
    return "error";
}

void RunReport::setOutcome(Outcome value, int exitStatus) {
    outcome = value;
    status = exitStatus;
}

std::string RunReport::toJson() const {
    json doc = json::object();
    doc["format"] = kFormatVersion;
    doc["dry_run"] = dryRun;
    if (product) {
        putText(doc, "product", *product);
    } else {
        doc["product"] = nullptr;
    }
    if (logPath) {
        putText(doc, "log", *logPath);
    } else {
        doc["log"] = nullptr;
    }
    doc["outcome"] = outcomeName(outcome);
    doc["exit_status"] = status;
    doc["items_logged"] = itemsLogged;
    doc["items_removed"] = itemsRemoved;
    doc["stayed"] = entries(stayed, false);
    json blockers = json::object();
    blockers["in_use"] = entries(inUse, true);
    blockers["unremovable"] = entries(unremovable, false);
    doc["blockers"] = std::move(blockers);
    if (error) {
        putText(doc, "error", *error);
    } else {
        doc["error"] = nullptr;
    }
    // Every text went through utf8() above, so dump() cannot meet invalid
    // UTF-8.
    return doc.dump(2) + "\n";
}

int RunReport::write(const std::string& nativePath) const {
    const std::string text = toJson();
    if (nativePath == "-") {
        std::fflush(stdout);
        return writeAll(STDOUT_FILENO, text) ? 0 : errno;
    }
    // Beside the target, so that the rename stays within one file system;
    // O_EXCL with a random name, so that nothing prepared in advance (a link
    // under a guessable name) is written through.
    const std::size_t slash = nativePath.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : nativePath.substr(0, slash + 1);
    std::random_device entropy;
    UniqueFd fd;
    std::string temporary;
    for (int attempt = 0; attempt < 100 && !fd.valid(); ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".report-%08x.tmp", entropy());
        temporary = directory + suffix;
        fd = UniqueFd(
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!fd.valid() && errno != EEXIST) {
            return errno;
        }
    }
    if (!fd.valid()) {
        return EEXIST;
    }
    int error = 0;
    if (!writeAll(fd.get(), text) || ::fsync(fd.get()) != 0) {
        error = errno;
    }
    if (fd.close() != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.c_str(), nativePath.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
    }
    return error;
}

}  // namespace uninstall
