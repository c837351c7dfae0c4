// Placeholder catalogue: English only. Replaced by the full nine-language table.
#include "util/messages.h"

namespace uninstall {

const MessageEntry messageCatalogue[] = {
    {1051, L"Out of memory error"},
    {1052, L"ASSERT: file %s, line %d"},
    {1053, L"Fatal error: unable to create thread (error %d:%d)"},
    {1055, L"Invalid localized string"},
    {1060, L"Cannot write the following files:\n\n%s\nEnsure they are not being used by other applications and you have the necessary permissions."},
    {1062, L"Cannot delete the following files:\n\n%s\nEnsure they are not being used by other applications and you have the necessary permissions."},
    {1064, L"The following executables are still running:\n\n%s\nPlease, exit the respective applications and try again."},
    {1086, L"Cannot load library '%s'"},
    {1091, L"Cannot find 'PreUninstall' dll entry in '%s'"},
    {1092, L"'PreUninstall' call from '%s' failed - exit code %u"},
    {1102, L"Unable to read file %s"},
    {1105, L"Unable to detect current directory"},
    {1261, L"Installation log file %s corrupted"},
    {1265, L"Unable to delete file %s\r\n"},
    {1266, L"Unable to delete directory %s\r\n"},
    {1402, L"Question"},
    {1403, L"Warning"},
    {1404, L"Severe error"},
    {1741, L"yes"},
    {1742, L"no"},
    {1747, L"Are you sure you want to completely remove %s from your computer (yes/no)?"},
    {1748, L"All components of %s were successfully removed from your computer."},
    {-1, nullptr},
};

}  // namespace uninstall
