// SPDX-License-Identifier: MIT
// A hook that runs the shell command in $HOOK_COMMAND (if set) and succeeds
// when the command does. It lets a test change the file system after the
// checks and before the removal, as anything else on the machine could.
#include <cstdlib>

extern "C" int PreUninstall() {
    const char* command = std::getenv("HOOK_COMMAND");
    if (command == nullptr) {
        return 0;
    }
    return std::system(command) == 0 ? 0 : 1;
}
