// SPDX-License-Identifier: MIT
#include "uninstaller/unix/tui.h"

#include "util/exception.h"
#include "util/messages.h"
#include "util/unix/messages_md.h"

namespace uninstall {

namespace {

// The installer's screens have no meaning in the uninstaller; each call names
// its own place so a stray call can be traced.
constexpr const char* kModule = "src/uninstaller/unix/tui";
constexpr AssertionSite kBeginInstallation{kModule, 115};
constexpr AssertionSite kEndInstallation{kModule, 121};
constexpr AssertionSite kShowWelcome{kModule, 133};
constexpr AssertionSite kShowLicense{kModule, 139};
constexpr AssertionSite kAskDestination{kModule, 145};
constexpr AssertionSite kAskComponents{kModule, 151};
constexpr AssertionSite kAskShortcuts{kModule, 157};
constexpr AssertionSite kShowSummary{kModule, 163};
constexpr AssertionSite kBeginCopy{kModule, 169};
constexpr AssertionSite kEndCopy{kModule, 175};
constexpr AssertionSite kBeginConfiguration{kModule, 181};
constexpr AssertionSite kEndConfiguration{kModule, 187};
constexpr AssertionSite kShowReadme{kModule, 193};
constexpr AssertionSite kAskReboot{kModule, 199};
constexpr AssertionSite kShowFinish{kModule, 205};
constexpr AssertionSite kSetProgress{kModule, 211};
constexpr AssertionSite kRefresh{kModule, 217};
constexpr AssertionSite kBeginProgress{kModule, 222};
constexpr AssertionSite kShowProgressText{kModule, 228};
constexpr AssertionSite kEndProgress{kModule, 233};
constexpr AssertionSite kShowFileDialog{kModule, 239};

// The console has one progress style.
constexpr int kProgressStyle = 1;

}  // namespace

TUI::TUI(int batch) : batch(batch != 0) {}

void TUI::beginInstallation() {
    throw AssertionFailedError(kBeginInstallation);
}
void TUI::endInstallation() {
    throw AssertionFailedError(kEndInstallation);
}
void TUI::showWelcome() {
    throw AssertionFailedError(kShowWelcome);
}
void TUI::showLicense() {
    throw AssertionFailedError(kShowLicense);
}
void TUI::askDestination() {
    throw AssertionFailedError(kAskDestination);
}
void TUI::askComponents() {
    throw AssertionFailedError(kAskComponents);
}
void TUI::askShortcuts() {
    throw AssertionFailedError(kAskShortcuts);
}
void TUI::showSummary() {
    throw AssertionFailedError(kShowSummary);
}
void TUI::beginCopy() {
    throw AssertionFailedError(kBeginCopy);
}
void TUI::endCopy() {
    throw AssertionFailedError(kEndCopy);
}
void TUI::beginConfiguration() {
    throw AssertionFailedError(kBeginConfiguration);
}
void TUI::endConfiguration() {
    throw AssertionFailedError(kEndConfiguration);
}
void TUI::showReadme() {
    throw AssertionFailedError(kShowReadme);
}
void TUI::askReboot() {
    throw AssertionFailedError(kAskReboot);
}
void TUI::showFinish() {
    throw AssertionFailedError(kShowFinish);
}
int TUI::getProgressStyle() {
    return kProgressStyle;
}
void TUI::setProgress(void*, int) {
    throw AssertionFailedError(kSetProgress);
}
void TUI::beginProgress() {
    throw AssertionFailedError(kBeginProgress);
}
void TUI::showProgressText(void*) {
    throw AssertionFailedError(kShowProgressText);
}
void TUI::endProgress() {
    throw AssertionFailedError(kEndProgress);
}
void TUI::refresh() {
    throw AssertionFailedError(kRefresh);
}
void TUI::showFileDialog(void*, void*) {
    throw AssertionFailedError(kShowFileDialog);
}

void TUI::displayMessage(int kind, const std::string& text) {
    showMessage(kind, text);
}

int TUI::askQuestion(void*, const std::string& text) {
    const std::wstring yes = formatMessage(msg::YesWord);
    const std::wstring no = formatMessage(msg::NoWord);
    // The question is display text: whatever does not decode is shown as '?'
    // rather than ending the run.
    const std::wstring prompt = fromNativeLenient(text);
    // Without an answer there is no consent to remove anything.
    return askChoice(prompt, yes, no).value_or(No);
}

int TUI::reportUnWritable(const std::wstring& list, const std::wstring&) {
    displayMessage(SevereError, formatMessageDisplay(msg::CannotWrite, displayable(list, true)));
    return Cancel;
}

int TUI::reportUnDeletable(const std::wstring& list, const std::wstring&) {
    displayMessage(SevereError, formatMessageDisplay(msg::CannotDelete, displayable(list, true)));
    return Cancel;
}

int TUI::reportRunning(const std::wstring& list, const std::wstring&) {
    displayMessage(SevereError, formatMessageDisplay(msg::StillRunning, displayable(list, true)));
    return Cancel;
}

}  // namespace uninstall
