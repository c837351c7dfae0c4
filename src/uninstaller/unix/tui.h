// SPDX-License-Identifier: MIT
// The console implementation of the user-interface contract.
//
// The driver creates one TUI at start and keeps it for the whole run. Of the
// contract only the message, question and report operations do anything on a
// console; the operations that belong to the installer's screens are internal
// assertions here (AssertionFailedError naming "src/uninstaller/unix/tui" and
// the line of the operation): calling one is a programming error.
//
// Output goes to standard output (see messages_md.h); every text shown is
// converted leniently, so showing a message never fails. The object holds no
// resources and is used from the main thread only.
#pragma once

#include <string>

#include "util/ui.h"

namespace uninstall {

class TUI : public UI {
  public:
    // `batch` nonzero: unattended. Nothing here consults it; the driver skips
    // askQuestion in that mode.
    explicit TUI(int batch);
    ~TUI() override = default;

    // The uninstaller's dialogue.
    // showMessage(kind, text).
    void displayMessage(int kind, const std::string& text) override;
    // Asks `text` (locale's encoding) until the user types the yes word (741)
    // or the no word (742) of the current language; returns Yes or No. When
    // standard input ends first, a line feed is printed and the answer is No.
    int askQuestion(void* context, const std::string& text) override;
    // Each shows its report (message 60, 62 or 64 with `list`) as a severe
    // error through this object's displayMessage and returns Cancel: the
    // console never offers a retry. `productName` is not shown. Only the
    // installer asks for reportUnWritable.
    int reportUnWritable(const std::wstring& list, const std::wstring& productName) override;
    int reportUnDeletable(const std::wstring& list, const std::wstring& productName) override;
    int reportRunning(const std::wstring& list, const std::wstring& productName) override;

    // Installer state and screens: provided, never called by the uninstaller.
    bool getFlag() override { return flag; }
    void setFlag() override { flag = true; }
    void clearFlag() override { flag = false; }

    // Installer screens: each raises its AssertionFailedError
    // ("src/uninstaller/unix/tui", the code beside it).
    void beginInstallation() override;   // code 115
    void endInstallation() override;     // code 121
    void showWelcome() override;         // code 133
    void showLicense() override;         // code 139
    void askDestination() override;      // code 145
    void askComponents() override;       // code 151
    void askShortcuts() override;        // code 157
    void showSummary() override;         // code 163
    void beginCopy() override;           // code 169
    void endCopy() override;             // code 175
    void beginConfiguration() override;  // code 181
    void endConfiguration() override;    // code 187
    void showReadme() override;          // code 193
    void askReboot() override;           // code 199
    void showFinish() override;          // code 205
    // Always 1.
    int getProgressStyle() override;
    void setProgress(void* context, int value) override;  // code 211
    void beginProgress() override;                        // code 222
    void showProgressText(void* context) override;        // code 228
    void endProgress() override;                          // code 233
    void refresh() override;                              // code 217

    // The console's own file dialog of the installer: code 239.
    virtual void showFileDialog(void* context, void* result);

  private:
    bool flag = false;
    bool batch;
};

}  // namespace uninstall
