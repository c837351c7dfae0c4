// The uninstaller's entry point.
#include <clocale>

#include "uninstaller/thread.h"
#include "uninstaller/uninstaller.h"
#include "util/exception.h"

int main(int argc, char** argv) {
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
        uninstall::printPlainLine(e.getMessage() ? e.getMessage() : L"");
        return uninstall::exitstatus::Failure;
    }
}
