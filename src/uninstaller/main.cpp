// SPDX-License-Identifier: MIT
// The uninstaller's entry point.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>

#include "uninstaller/thread.h"
#include "uninstaller/uninstaller.h"
#include "util/exception.h"
#include "util/unix/messages_md.h"

namespace {

// A standard stream that the caller closed is opened on /dev/null, so that
// no file the run opens later (the log, a directory being removed, whatever
// the hook opens) takes its number and receives the console's output or
// hands its bytes over as the answer. Input then ends at once (the answer
// "no"), output goes nowhere, and the run itself is unchanged.
void openClosedStandardStreams() {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            // The lower numbers are open, so this is not the one asked for:
            // should not happen, but never keep a stray descriptor.
            ::close(opened);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    openClosedStandardStreams();
    // A reader that goes away (`uninstall -batch | head -1`) must not end
    // the process halfway through the removal: writes fail instead, and the
    // exit status still tells what happened to the product.
    ::signal(SIGPIPE, SIG_IGN);
    // Before anything converts text: paths, the log's location and every
    // message depend on the user's encoding.
    std::setlocale(LC_CTYPE, "");
    try {
        uninstall::Uninstaller uninstaller(argc, argv);
        return uninstaller.run();
    } catch (const uninstall::Exception& e) {
        // The last resort, for what escaped run()'s own handler (a failure
        // while showing an error). Standard output is byte-oriented by now,
        // so the text is converted here and printed narrow.
        try {
            uninstall::printPlainLine(
                uninstall::displayable(e.getMessage() ? e.getMessage() : L"", true));
        } catch (...) {
            uninstall::showOutOfMemory();
        }
        return uninstall::exitstatus::Failure;
    } catch (...) {
        // Out of memory before the run began (the console's creation).
        uninstall::showOutOfMemory();
        return uninstall::exitstatus::Failure;
    }
}
