// SPDX-License-Identifier: MIT
// Path normalisation: the normaliser every file object is built on, and the
// running executable's own file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/unix/xstring_md.h"

namespace uninstall {

class Directory;
class File;

// Trims blanks and tabs, joins a relative text to `base` (when given) and
// canonicalises. Throws Error 105 when a relative path needs the current
// directory and it cannot be obtained.
std::wstring normalizePath(std::wstring_view text, const Directory* base = nullptr);
// normalizePath(text) into `out`, whose memory is kept from one call to the
// next: a pass over a large log makes one path after another.
void normalizePathInto(std::wstring_view text, std::wstring& out);

// The native path of `text` as normalizePath makes it, with
// `currentDirectory` (native, absolute) standing in for the process's
// current directory wherever the text needs one (a relative text, "~"
// alone, "~/" without HOME), and the text's own characters written as
// `form` says. Only
// what the text spells is converted: the current directory and HOME are
// taken as the system's bytes. Throws FatalError "Invalid localized
// string: %s" when the text cannot be written so.
std::string nativePathFrom(std::wstring_view text, std::string_view currentDirectory,
                           NameForm form);
// The same against the process's current directory: Error 105 when a
// relative text needs it and it cannot be obtained.
std::string nativePathFrom(std::wstring_view text, NameForm form);

// Home expansion, made absolute against the current directory, "." and ".."
// resolved textually, runs of '/' collapsed; one trailing '/' is kept when
// the text ends with two or more.
std::wstring canonicalizePath(std::wstring_view text);

// `nativePath` without the '/'s that end it ("/" stays "/"): the entry the
// path names itself. "link/" resolves through the link to its target, even
// for lstat() or open() with O_NOFOLLOW; without the slash the link itself
// is examined.
std::string withoutTrailingSlashes(std::string_view nativePath);
// The same, in place: no copy of a path that is made only to be cut.
void dropTrailingSlashes(std::string& nativePath);

// `path` (native, taken as rooted at "/") with "." and ".." resolved
// textually and runs of '/' collapsed, no trailing '/': "/" at the least.
// Nothing on disk is looked at.
std::string lexicallyNormal(std::string_view path);

// Where the kernel says the file open at `fd` lies (links resolved), or
// nothing when it has no path in the file system (deleted, a pipe, a
// socket) or the path does not fit PATH_MAX.
std::optional<std::string> pathOfDescriptor(int fd);

// The running executable (/proc/self/exe), or null when the link cannot be
// read.
std::unique_ptr<File> getExecutableFile();

}  // namespace uninstall
