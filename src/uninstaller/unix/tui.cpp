// SPDX-License-Identifier: MIT
#include "uninstaller/unix/tui.h"

#include "util/assertions.h"
#include "util/exception.h"
#include "util/messages.h"
#include "util/unix/messages_md.h"

namespace uninstall {

namespace {

// The installer's screens have no meaning in the uninstaller; each call names
// its own place so a stray call can be traced.
constexpr const AssertionSite& kBeginInstallation = assertion::TuiBeginInstallation;
// Each screen method that must not be called has its own constant here, bound by reference to the
// site object itself. A new method of that kind needs a site of its own, since sharing one would
// make two stray calls look alike.
constexpr const AssertionSite& kEndInstallation = assertion::TuiEndInstallation;
constexpr const AssertionSite& kShowWelcome = assertion::TuiShowWelcome;
constexpr const AssertionSite& kShowLicense = assertion::TuiShowLicense;
constexpr const AssertionSite& kAskDestination = assertion::TuiAskDestination;
constexpr const AssertionSite& kAskComponents = assertion::TuiAskComponents;
constexpr const AssertionSite& kAskShortcuts = assertion::TuiAskShortcuts;
constexpr const AssertionSite& kShowSummary = assertion::TuiShowSummary;
constexpr const AssertionSite& kBeginCopy = assertion::TuiBeginCopy;
constexpr const AssertionSite& kEndCopy = assertion::TuiEndCopy;
constexpr const AssertionSite& kBeginConfiguration = assertion::TuiBeginConfiguration;
constexpr const AssertionSite& kEndConfiguration = assertion::TuiEndConfiguration;
constexpr const AssertionSite& kShowReadme = assertion::TuiShowReadme;
constexpr const AssertionSite& kAskReboot = assertion::TuiAskReboot;
constexpr const AssertionSite& kShowFinish = assertion::TuiShowFinish;
constexpr const AssertionSite& kSetProgress = assertion::TuiSetProgress;
constexpr const AssertionSite& kRefresh = assertion::TuiRefresh;
constexpr const AssertionSite& kBeginProgress = assertion::TuiBeginProgress;
constexpr const AssertionSite& kShowProgressText = assertion::TuiShowProgressText;
constexpr const AssertionSite& kEndProgress = assertion::TuiEndProgress;
constexpr const AssertionSite& kShowFileDialog = assertion::TuiShowFileDialog;

// The console has one progress style.
constexpr int kProgressStyle = 1;

}  // namespace

// Any nonzero count, negative ones included, turns batch mode on; how large it is does not matter
// here.
TUI::TUI(int batch) : batch(batch != 0) {}

// The screen methods throw instead of doing nothing, so a wrong call ends at its first step and
// cannot pass for a screen that was shown.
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
// Unlike the methods around it this one answers, so asking for the style is allowed even though
// the drawing calls below are not.
int TUI::getProgressStyle() {
    return kProgressStyle;
}
// The removal's progress does not come through this interface: the rollback reports to a
// ProgressSink, which draws the line on the terminal. A call here is therefore a mistake, like one
// to the installer's screens.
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

// The three report methods below also print through here, so a change to this method alters their
// messages as well as those of outside callers.
void TUI::displayMessage(int kind, const std::string& text) {
    showMessage(kind, text);
}

// The first argument is ignored. The prompt reaches askChoice as wide text together with the two
// words it accepts, and an empty result from it counts as No, so a caller sees a refusal and no
// separate state for ended input.
int TUI::askQuestion(void*, const std::string& text) {
    // The words are looked up for each question and not kept, so they follow the message language
    // in force when the question is asked.
    const std::wstring yes = formatMessage(msg::YesWord);
    const std::wstring no = formatMessage(msg::NoWord);
    // The question is display text: whatever does not decode is shown as '?'
    // rather than ending the run.
    const std::wstring prompt = fromNativeLenient(text);
    // Without an answer there is no consent to remove anything.
    return askChoice(prompt, yes, no).value_or(No);
}

// Shows the list once as a severe error and returns Cancel without asking anything, so the console
// offers no retry: the user has to clear the cause and start the uninstaller again. The second
// argument is unused.
int TUI::reportUnWritable(const std::wstring& list, const std::wstring&) {
    displayMessage(SevereError, formatMessageDisplay(msg::CannotWrite, displayable(list, true)));
    return Cancel;
}

// Differs from reportUnWritable only in its message. Cancel is again the sole answer, so a caller
// that loops until the list is empty stops after one round.
int TUI::reportUnDeletable(const std::wstring& list, const std::wstring&) {
    displayMessage(SevereError, formatMessageDisplay(msg::CannotDelete, displayable(list, true)));
    return Cancel;
}

// Nothing is waited for or ended here: the user closes the listed programs and then runs the
// uninstaller again, because Cancel comes back at once.
int TUI::reportRunning(const std::wstring& list, const std::wstring&) {
    displayMessage(SevereError, formatMessageDisplay(msg::StillRunning, displayable(list, true)));
    return Cancel;
}

}  // namespace uninstall
