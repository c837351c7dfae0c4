// SPDX-License-Identifier: MIT
// This process's mount table as the kernel writes it (/proc/self/mountinfo):
// one mount a line, fields separated by blanks (the mount id, its parent's
// id, the device "major:minor", the root within the file system, the mount
// point, ...), the optional fields ended by " - ", then the file system's
// type, source and options. Paths write blanks, tabs, line feeds and
// backslashes as a backslash and three octal digits. Every reader of the
// table reads and splits it here; what each makes of it is its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace uninstall {

inline constexpr const char* kMountInfo = "/proc/self/mountinfo";

// Fields of a mountinfo line, counted from 0.
inline constexpr int kMountIdField = 0;
inline constexpr int kMountParentField = 1;
inline constexpr int kMountDeviceField = 2;
inline constexpr int kMountPointField = 4;
// What ends the optional fields; the type, the source and the options follow.
inline constexpr std::string_view kMountOptionalEnd = " - ";

// The whole table at `path`, read with open() and read(); nothing when it
// cannot be opened or read to its end.
std::optional<std::string> readMountInfo(const char* path = kMountInfo);

// The lines of `table`, without their line feeds.
std::vector<std::string_view> mountLines(std::string_view table);

// The `index`th blank-separated field of `line`, or empty when it has fewer.
std::string_view mountField(std::string_view line, int index);

// A path field with its octal escapes undone.
std::string unescapeMountPath(std::string_view field);

}  // namespace uninstall
