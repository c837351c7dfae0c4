// SPDX-License-Identifier: MIT
// The content record: what each logged item was when its log was written,
// so that the removal can tell an item as installed from one changed since
// (a configuration file the user edited, a command another product has
// replaced) and keep the changed one.
//
// The record lies beside the log, named like it with ".record" appended
// ("install.log.record"). mkinstalllog writes it, and lists it in the log
// like any file of the product, so that every uninstaller removes it. The
// log's format does not change: a log without a record is read and removed
// as it always was. The record is UTF-8 text, LF after every line:
//
//   uninstall content record 1            the signature and version
//   then one line per logged item, in the log's order:
//   file ROLE SIZE SHA256 PATH            a regular file: bytes, digest (hex)
//   link ROLE TARGET PATH                 a symbolic link and its target
//   directory ROLE PATH                   a directory (content not recorded)
//   other ROLE PATH                       a FIFO, socket or device
//   own ROLE PATH                         the log, the record, the uninstaller:
//                                         never compared
//   none ROLE PATH                        not recorded (it vanished while the
//                                         log was written): never compared
//
// ROLE is "config" for a configuration file, "-" otherwise. PATH is the
// item's path exactly as its log line spells it, in UTF-8; it ends the line,
// so it may hold blanks. TARGET is the link's bytes with '\', control
// characters, blanks and DEL written as "\xHH". A record whose signature is
// not this version's, whose lines do not parse, or that does not name the
// log's items one for one and in order, is not used at all.
//
// Main thread only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/unix/digest.h"

namespace uninstall {

class Logger;
class TrustedResolver;
struct StartDirectory;

enum class RecordedType : std::uint8_t {
    File,
    Link,
    Directory,
    Other,
    Own,
    Unrecorded,
};

// One line of a record.
struct RecordedItem {
    RecordedType type = RecordedType::Own;
    bool config = false;
    std::uint64_t size = 0;  // File
    Sha256Digest digest;     // File
    std::string linkTarget;  // Link: the target's bytes
    std::string path;        // the logged path, UTF-8
};

namespace contentrecord {

// Line 1, without its LF.
inline constexpr std::string_view kSignature = "uninstall content record 1";
// Appended to the log's file name.
inline constexpr std::string_view kSuffix = ".record";

// The record's file name for a log named `logName`.
std::string recordName(std::string_view logName);

// The line of `item`, with its LF, appended to `out`.
void appendLine(std::string& out, const RecordedItem& item);

// Reads one line (without its LF) into `item`; false when it is malformed.
bool parseLine(std::string_view line, RecordedItem& item);

}  // namespace contentrecord

// What stands at `name` in the directory open as `directory` (AT_FDCWD and
// a path will do), a final link never followed: its type and, for a
// regular file, its size and digest, for a link its target. `item.path`
// and `item.config` are left as they are. Returns 0, or the errno of the
// step that failed (ENOENT or ENOTDIR when nothing is there). A regular
// file is read only when `recordedSize` is unset (-1) or its size: a file
// of another size has changed whatever it holds, and `item.size` tells.
int observeEntry(int directory, const char* name, RecordedItem& item,
                 std::int64_t recordedSize = -1);

// How a logged item differs from its record.
enum class Difference : std::uint8_t {
    Missing,     // nothing is at its path
    Changed,     // another content, size or link target
    Replaced,    // another type of file (a link where a file was, ...)
    Unreadable,  // it could not be examined: never taken as unchanged
};

struct ItemDifference {
    std::size_t position;  // the item's, in the log's order
    Difference what;
    bool config;  // the record marks it as configuration
    int error;    // Unreadable: the errno
};

// The outcome of comparing the disk with a record.
struct RecordComparison {
    enum class State {
        Absent,    // there is no record
        Unusable,  // there is one, but it is not used: `problem` says why
        Used,
    };
    State state = State::Absent;
    std::wstring problem;                     // one line in the message language
    std::vector<ItemDifference> differences;  // in the log's order
};

// Reads the record open as `fd` (from its start, in one pass) and compares
// each recorded item with what stands at its path now, reached through
// `resolver` (relative items against `start`). Only a regular file whose
// size is the recorded one is read and hashed. The differences are those
// of a record that is used; a record found unusable part-way has none.
// Raises only what memory allocation raises.
RecordComparison compareWithRecord(const Logger& logger, int fd, const StartDirectory* start,
                                   TrustedResolver& resolver);

// The reason line for a difference, in the message language: what the
// removal says of an item it keeps, and what --verify says of each.
std::wstring differenceReason(const ItemDifference& difference);

}  // namespace uninstall
