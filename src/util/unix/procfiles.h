// SPDX-License-Identifier: MIT
// The files of a process table entry as the kernel writes them: reading one
// whole (a buffer kept from one file to the next), a magic link's text
// (never followed), and the parsing of "maps" and "cmdline" (and, with
// splitEnded, of the mount table's lines). No state.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace uninstall {

// What the kernel appends to the name of a file unlinked since it was
// opened or mapped.
inline constexpr std::string_view kDeletedSuffix = " (deleted)";

// Whether `name` is a process's entry: digits only ("self", "thread-self"
// and the kernel's files are not processes of their own).
bool isProcessEntry(const char* name);

// The whole of the (small, generated) file `name` in `directory`, read into
// `buffer`, which keeps its size from one call to the next: hundreds of
// processes' files are read per pass, and clearing fresh memory for each
// would cost more than the reading. `text` views what was read. With
// `shortReadEnds`, a read that does not fill the room offered ends the file
// (a command line). False if the file cannot be opened.
bool readWhole(int directory, const char* name, std::string& buffer, std::string_view& text,
               bool shortReadEnds = false);

// The text of the magic link `name` in `directory`, which names its target
// without visiting it; empty when it cannot be read or is too long.
std::string readLink(int directory, const char* name);

// `name` without the kernel's " (deleted)".
std::string_view withoutDeletedSuffix(std::string_view name);

// One file a process maps, as a line of its "maps" names it.
struct MappedFile {
    dev_t device;
    ino_t inode;
    std::string_view name;  // into the text; empty for an unnamed mapping
    bool executable;        // some mapping of it may execute
};

// The files "maps" text `maps` lists ("start-end perms offset major:minor
// inode   name", one mapping a line), each once where its mappings follow
// one another, executable when any of them is; anonymous mappings (inode
// 0) left out; the " (deleted)" of a replaced file dropped. Into `files`,
// cleared first.
void parseMaps(std::string_view maps, std::vector<MappedFile>& files);

// The pieces of `text`, each ended by `end` (the last one may lack it):
// the lines of a generated table, the arguments of a command line.
std::vector<std::string_view> splitEnded(std::string_view text, char end);

// The arguments of a "cmdline" text (each ended by a NUL).
inline std::vector<std::string_view> splitArguments(std::string_view cmdline) {
    return splitEnded(cmdline, '\0');
}

// What follows the last '/' of `path`; all of it when it has none.
std::string_view lastName(std::string_view path);

}  // namespace uninstall
