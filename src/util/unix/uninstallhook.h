// SPDX-License-Identifier: MIT
// The product's uninstall hook: a shared library named by the install log
// whose entry point runs before anything is removed.
//
// The entry point is "PreUninstall" or, when the library does not export
// that name, "_PreUninstall": a C function without arguments returning a
// 32-bit int, 0 for success. The library is loaded with every symbol bound at
// once (RTLD_NOW), so a library with unresolved symbols fails to load rather
// than failing in the middle of the hook. The name goes to the loader as the
// log gives it: with a slash it is a path (relative ones from the current
// directory), without one it is looked up in the loader's search path; or,
// when the caller opened (and judged) the library already, the loader gets
// that descriptor.
//
// The hook runs in a child process of ours, with the same current directory,
// standard streams and environment, so nothing it does can end, abort or
// duplicate the run: calling exit, crashing, throwing or forking a copy that
// returns into our code all count as a failed hook. The child holds no
// descriptor of ours but the standard streams (the install log and its lock
// stay with the run), and it ends as soon as the hook returns.
//
// No process the hook starts outlives the call. Between the run and the
// hook's process stands a keeper process that runs no code of the hook's:
// a subreaper, so that every process started below it stays below it (also
// one started with CLONE_PARENT, whose parent is then the keeper), and that
// kills them all once the hook's process has ended; leaving any behind
// fails the hook (784). When the run ends first (a signal, even SIGKILL),
// the kernel tells the keeper, which ends the hook's processes and itself.
// The hook runs in the run's PID namespace on purpose: it stops the
// product's daemons by the process ids they recorded. Limits: a run that is
// not root cannot kill a process that changed its user (a set-user-id
// program), and a keeper killed directly with SIGKILL leaves what is below
// it to the system.
//
// A hook named with a slash may instead be a script: a regular file with an
// execute bit whose first two bytes are "#!". It is not loaded but run as a
// program (the kernel starts the interpreter its first line names), in the
// same child process under the same keeper, so everything above holds for
// it too. It is run by the path the kernel gives for the file held open,
// as a judged library is loaded: "$0" then names the script where it lies,
// and a script finds the files beside it. The interpreter opens that path
// again by name; no directory on it can be changed by anyone but root and
// us (as root it was judged with the file), so it still leads to the file
// checked, and the child confirms that just before the start. Without a
// path the script runs through the descriptor (fexecve), "$0" then being
// /dev/fd/N. Its environment is made afresh (see HookContext), its standard
// input is /dev/null in an unattended run and the run's own otherwise, and
// its output goes where the run's goes. Exit status 0 lets the run go on.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "util/file.h"

namespace uninstall {

// What a hook script learns of the run. Its environment holds exactly:
//   PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
//   TERM, LANG, LANGUAGE and every LC_ variable, when the run has them
//   UNINSTALL_PRODUCT    the product's name as the run shows it
//   UNINSTALL_DIRECTORY  the product's directory (the executable's)
//   UNINSTALL_LANGUAGE   the message language: en, de, ru, fr, ja, pl, es,
//                        it or pt_BR
//   UNINSTALL_BATCH      1 in an unattended run (-batch), else 0
// and nothing else of the run's: no LD_ variable, IFS, ENV, BASH_ENV, HOME.
struct HookContext {
    std::string productName;  // in the locale's encoding
    std::string directory;
    bool batch = false;
};

class UninstallHook {
  public:
    // `libraryName` exactly as the install log holds it. `library`, when
    // valid, is that library opened for reading; it is what gets loaded.
    // Otherwise the name is converted as `form` says.
    // `context` is what a script is told (unused for a library).
    explicit UninstallHook(std::wstring libraryName, UniqueFd library = UniqueFd(),
                           NameForm form = NameForm::Locale, HookContext context = HookContext());

    // Loads the library and calls its entry point in a child process.
    // Returns normally when the hook returned 0. Otherwise raises
    // FatalError, each filled with the library name as given:
    //   86 "Cannot load library '%s'"                     loading failed
    //   91 "Cannot find 'PreUninstall' dll entry in '%s'" no entry point
    //      (both with the loader's reason on the line after the message)
    //   92 "'PreUninstall' call from '%s' failed - exit code %u"
    //                                      the hook returned nonzero
    //   781 the hook ended the process (with its exit status)
    //   782 the hook crashed (with the signal)
    //   783 the hook let an exception out
    //   784 the hook forked: a copy came back, or a process it started is
    //       still there or was never waited for (it is killed)
    //   903 the library loaded is not the file judged (`library`)
    // and for a script instead, each filled with its name as given:
    //   970 it exited with a status other than 0 (with the status)
    //   971 a signal ended it (with the signal)
    //   972 it could not be started (the system's reason on the next line)
    //   973 it exited with 0 but left a process behind (it is killed)
    //   974 its path no longer leads to the file checked
    // and FatalError 55 when the name cannot be converted to the locale's
    // encoding.
    void callPreUninstall();

  private:
    // dlopen(RTLD_NOW) of the converted name, or of the judged descriptor's
    // file by its path; null on failure (see loaderError). `judged` turns
    // false when the file at that path is not (or after the load no longer
    // is) the one held open.
    void* loadLibrary(bool& judged);
    // Whether `path` leads to the file open as `library`.
    bool isJudgedFile(const std::string& path) const;
    // dlerror(), the descriptor's name replaced by the library's.
    std::string loaderError() const;
    std::string descriptorPath() const;
    // Starts the keeper (see above) in a child process and returns its id;
    // `reports` becomes the reading end of the pipe it and the hook's
    // process report on. Raises FatalError 86 when the pipe or the process
    // cannot be made.
    pid_t startKeeper(UniqueFd& reports);
    // The keeper's side: start the hook's process, wait for it, end every
    // process it left, report on `reportFd`, end.
    [[noreturn]] void runKeeper(int reportFd);
    // The hook's process: load, call, report on `reportFd`, end.
    [[noreturn]] void runHook(int reportFd);
    // Whether the hook is a script (see above). Opens the file into
    // `library` when the caller did not, and it is one.
    bool findScript();
    // The script's process: start it in place of this one, or report on
    // `reportFd` why not.
    [[noreturn]] void runScript(int reportFd);
    // Raises the library hook's failure, given how its process ended
    // (`status`), whether the keeper found processes left, and what the
    // hook's process reported (`reported`, `reportedSize` bytes).
    void judgeLibrary(int status, bool left, const char* reported, std::size_t reportedSize) const;
    // Raises the script's failure, given how its process ended (`status`),
    // whether the keeper found processes left, and what the script's process
    // reported before the start (`reported`, `reportedSize` bytes).
    void judgeScript(int status, bool left, const char* reported, std::size_t reportedSize) const;

    std::wstring libraryName;
    UniqueFd library;
    NameForm form;
    // The path the judged library was loaded by (in the hook's process).
    std::string loadedPath;
    HookContext context;
    bool script = false;
    // The script's environment, "NAME=value" each.
    std::vector<std::string> environment;
};

}  // namespace uninstall
