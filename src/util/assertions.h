// SPDX-License-Identifier: MIT
// Every assertion code in one table. An internal consistency check that
// fails raises AssertionFailedError with its site, and the user sees
// "ASSERT: file MODULE, line CODE" (message 52). MODULE and CODE are stable
// diagnostic codes that users quote in reports: they keep their historical
// values even where a module has moved or grown since, and CODE is not a
// line number of today's source. Add a new site with a code not used by its
// module; never renumber one.
#pragma once

#include "util/exception.h"

namespace uninstall::assertion {

// clang-format off
// site                                  module                          code     raised by
inline constexpr AssertionSite FormatArgumentType{"src/util/xstring", 101};  // formatWide: an argument of another type than its conversion
inline constexpr AssertionSite FormatArgumentMissing{"src/util/xstring", 102};  // formatWide: fewer arguments than conversions
inline constexpr AssertionSite OpenWhileOpen{"src/util/file", 120};  // File::open on a file already open
inline constexpr AssertionSite BadOpenMode{"src/util/file", 124};  // File::open with an unknown mode
inline constexpr AssertionSite TimeOnOpenFile{"src/util/file", 310};  // File::setModificationTime on an open file
inline constexpr AssertionSite ParentOfRootEntry{"src/util/file", 372};  // File::getParent of an entry of the root directory
inline constexpr AssertionSite BadLanguageIndex{"src/util/messages", 1172};  // selectLanguage with an index outside 1..10
inline constexpr AssertionSite UnknownMessageKind{"src/util/unix/messages_md", 295};  // showMessage with a kind that is no MessageKind
inline constexpr AssertionSite PidFormat{"src/util/unix/exec", 266};  // isOwnExecutable when the own process id does not format
inline constexpr AssertionSite UnsupportedRollbackKind{"src/kernel/logger", 550};  // Logger::rollback at an item of kind 3, 4 or 5
inline constexpr AssertionSite NotifierWithoutUI{"src/util/installcheck", 177};  // UINotifier without a UI
inline constexpr AssertionSite NotifierWithoutProduct{"src/util/installcheck", 178};  // UINotifier without a product name
inline constexpr AssertionSite JoinedLength{"src/util/installcheck", 211};  // joinLines when the joined text has the wrong length
inline constexpr AssertionSite CheckerWithoutProduct{"src/util/installcheck", 226};  // InstallChecker without a product name
inline constexpr AssertionSite CheckerWithoutUI{"src/util/installcheck", 227};  // InstallChecker without a UI
inline constexpr AssertionSite BadItemKind{"src/kernel/logger", 183};  // Logger::addItem with a kind outside 0..5
inline constexpr AssertionSite NoProductName{"src/kernel/logger", 647};  // Logger::getProductName when the name is absent
inline constexpr AssertionSite NoLogger{"src/uninstaller/thread", 71};  // RollbackerThread::run without a Logger in theLogger
inline constexpr AssertionSite TuiBeginInstallation{"src/uninstaller/unix/tui", 115};  // TUI::beginInstallation, an installer screen the uninstaller never shows
inline constexpr AssertionSite TuiEndInstallation{"src/uninstaller/unix/tui", 121};  // TUI::endInstallation, an installer screen the uninstaller never shows
inline constexpr AssertionSite TuiShowWelcome{"src/uninstaller/unix/tui", 133};  // TUI::showWelcome, an installer screen the uninstaller never shows
inline constexpr AssertionSite TuiShowLicense{"src/uninstaller/unix/tui", 139};  // TUI::showLicense, an installer screen the uninstaller never shows
inline constexpr AssertionSite TuiAskDestination{"src/uninstaller/unix/tui", 145};  // TUI::askDestination, an installer screen the uninstaller never shows
inline constexpr AssertionSite TuiAskComponents{"src/uninstaller/unix/tui", 151};  // TUI::askComponents, an installer screen the uninstaller never shows
inline constexpr AssertionSite TuiAskShortcuts{"src/uninstaller/unix/tui", 157};  // TUI::askShortcuts, an installer screen the uninstaller never shows
inline constexpr AssertionSite TuiShowSummary{"src/uninstaller/unix/tui", 163};  // TUI::showSummary, an installer screen the uninstaller never shows
inline constexpr AssertionSite TuiBeginCopy{"src/uninstaller/unix/tui", 169};  // TUI::beginCopy, an installer screen the uninstaller never shows
inline constexpr AssertionSite TuiEndCopy{"src/uninstaller/unix/tui", 175};  // TUI::endCopy, an installer screen the uninstaller never shows
inline constexpr AssertionSite TuiBeginConfiguration{"src/uninstaller/unix/tui", 181};  // TUI::beginConfiguration, an installer screen the uninstaller never shows
inline constexpr AssertionSite TuiEndConfiguration{"src/uninstaller/unix/tui", 187};  // TUI::endConfiguration, an installer screen the uninstaller never shows
inline constexpr AssertionSite TuiShowReadme{"src/uninstaller/unix/tui", 193};  // TUI::showReadme, an installer screen the uninstaller never shows
inline constexpr AssertionSite TuiAskReboot{"src/uninstaller/unix/tui", 199};  // TUI::askReboot, an installer screen the uninstaller never shows
inline constexpr AssertionSite TuiShowFinish{"src/uninstaller/unix/tui", 205};  // TUI::showFinish, an installer screen the uninstaller never shows
inline constexpr AssertionSite TuiSetProgress{"src/uninstaller/unix/tui", 211};  // TUI::setProgress, an installer screen the uninstaller never shows
inline constexpr AssertionSite TuiRefresh{"src/uninstaller/unix/tui", 217};  // TUI::refresh, an installer screen the uninstaller never shows
inline constexpr AssertionSite TuiBeginProgress{"src/uninstaller/unix/tui", 222};  // TUI::beginProgress, an installer screen the uninstaller never shows
inline constexpr AssertionSite TuiShowProgressText{"src/uninstaller/unix/tui", 228};  // TUI::showProgressText, an installer screen the uninstaller never shows
inline constexpr AssertionSite TuiEndProgress{"src/uninstaller/unix/tui", 233};  // TUI::endProgress, an installer screen the uninstaller never shows
inline constexpr AssertionSite TuiShowFileDialog{"src/uninstaller/unix/tui", 239};  // TUI::showFileDialog, an installer screen the uninstaller never shows
// clang-format on

}  // namespace uninstall::assertion
