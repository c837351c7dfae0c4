// SPDX-License-Identifier: MIT
#include "uninstaller/thread.h"

#include <climits>
#include <cstdio>
#include <cwchar>

#include "kernel/logger.h"
#include "uninstaller/uninstaller.h"
#include "uninstaller/unix/progress.h"
#include "util/assertions.h"
#include "util/exception.h"
#include "util/messages.h"
#include "util/unix/messages_md.h"
#include "util/unix/xstring_md.h"

namespace uninstall {

namespace {

// The thread was started without a Logger in the slot.
constexpr const AssertionSite& kNoLogger = assertion::NoLogger;

// The thread-creation error carries a fixed leading number, as its catalogue
// text has two slots.
constexpr int kThreadErrorClass = 1;

}  // namespace

void Thread::start() {
    int error = pthread_create(&handle, nullptr, threadEntry, this);
    if (error != 0) {
        throw FatalError(msg::ThreadFailed, kThreadErrorClass, error);
    }
}

int Thread::join() {
    return pthread_join(handle, nullptr);
}

void* threadEntry(void* object) {
    static_cast<Thread*>(object)->run();
    return nullptr;
}

void RollbackerThread::run() {
    try {
        check(theLogger != nullptr, kNoLogger);
        failureText = theLogger->rollback(progress);
    } catch (const Exception& e) {
        exceptionCaught = true;
        if (theLogger != nullptr) {
            failureText = theLogger->takeFailureText();
        }
        if (progress != nullptr) {
            progress->erase();
        }
        const wchar_t* message = e.getMessage() ? e.getMessage() : L"";
        try {
            exceptionText = message;
        } catch (...) {
            // Out of memory: the run still reports the stop, without the text.
        }
        // Nothing may escape a thread's body: if even the console routine
        // fails, the text still reaches the user.
        try {
            showMessage(SevereError, toNativeLenient(displayable(message, true)));
        } catch (...) {
            printPlainLine(message);
        }
    } catch (...) {
        // Out of memory (or any other exception) must not end the process in
        // the middle of the removal: the items left stay in the log, and the
        // run reports them like any stop.
        exceptionCaught = true;
        try {
            if (theLogger != nullptr) {
                failureText = theLogger->takeFailureText();
            }
        } catch (...) {
        }
        if (progress != nullptr) {
            progress->erase();
        }
        showOutOfMemory();
    }
}

}  // namespace uninstall
