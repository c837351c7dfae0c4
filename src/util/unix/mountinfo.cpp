// SPDX-License-Identifier: MIT
#include "util/unix/mountinfo.h"

#include <fcntl.h>
#include <unistd.h>

#include "util/unix/handles.h"
#include "util/unix/procfiles.h"

namespace uninstall {

// Reads the mount table whole, then cuts it into lines and fields; escapes are undone only in a
// field already cut out, since an unescaped blank or line feed would split it.
std::optional<std::string> readMountInfo(const char* path) {
    const UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd.get(), buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    // An error midway drops the text read so far, so a partial table is never returned.
    if (n < 0) {
        return std::nullopt;
    }
    return text;
}

std::vector<std::string_view> mountLines(std::string_view table) {
    return splitEnded(table, '\n');
}

std::string_view mountField(std::string_view line, int index) {
    std::size_t at = 0;
    for (int i = 0; i < index; ++i) {
        at = line.find(' ', at);
        if (at == std::string_view::npos) {
            return {};
        }
        ++at;
    }
    // The last field has no blank after it: npos - at is then a huge count, which substr cuts to
    // the line's end. In "36 35 98:0", index 2 starts at 6 and gives "98:0".
    return line.substr(at, line.find(' ', at) - at);
}

std::string unescapeMountPath(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '7') {
            // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

}  // namespace uninstall
