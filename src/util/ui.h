// SPDX-License-Identifier: MIT
// The user-interface contract. Every exchange with the user goes through it;
// the console TUI is its one implementation.
#pragma once

#include <string>

namespace uninstall {

// Kinds of displayed messages.
enum MessageKind : int {
    Information = 1,
    Question = 2,
    Warning = 3,
    SevereError = 4,
};

// Results of the interactive operations.
enum Answer : int {
    Cancel = 2,
    Yes = 5,
    No = 6,
};

// What the uninstaller itself calls: a message, the one question, and the two
// reports of the pre-removal checks. Texts are arguments of fixed formats,
// never formats. Narrow texts are in the locale's encoding.
class UninstallDialog {
  public:
    virtual ~UninstallDialog() = default;

    // Shows `text` as a message of `kind` (MessageKind).
    virtual void displayMessage(int kind, const std::string& text) = 0;
    // Asks `text`; returns Yes or No (Cancel where an implementation offers
    // it).
    virtual int askQuestion(void* context, const std::string& text) = 0;
    // Show the blocking paths of a check (`list`, one per line) and return
    // the user's Answer: Cancel ends the check, anything else repeats it.
    virtual int reportUnDeletable(const std::wstring& list, const std::wstring& productName) = 0;
    virtual int reportRunning(const std::wstring& list, const std::wstring& productName) = 0;
};

// The whole contract, shared with the installer: the uninstaller's dialogue
// plus the installer's screens, which an implementation has to provide but
// the uninstaller never calls. The numbers give each operation's place in
// the contract's fixed order of 29.
class UI : public UninstallDialog {
  public:
    // Installer screens and state, never called by the uninstaller.
    virtual bool getFlag() = 0;                              // 1
    virtual void setFlag() = 0;                              // 2
    virtual void clearFlag() = 0;                            // 3
    virtual void beginInstallation() = 0;                    // 4
    virtual void endInstallation() = 0;                      // 5
    virtual void showWelcome() = 0;                          // 6
    virtual void showLicense() = 0;                          // 7
    virtual void askDestination() = 0;                       // 8
    virtual void askComponents() = 0;                        // 9
    virtual void askShortcuts() = 0;                         // 10
    virtual void showSummary() = 0;                          // 11
    virtual void beginCopy() = 0;                            // 12
    virtual void endCopy() = 0;                              // 13
    virtual void beginConfiguration() = 0;                   // 14
    virtual void endConfiguration() = 0;                     // 15
    virtual void showReadme() = 0;                           // 16
    virtual void askReboot() = 0;                            // 17
    virtual void showFinish() = 0;                           // 18
    virtual int getProgressStyle() = 0;                      // 19
    virtual void setProgress(void* context, int value) = 0;  // 20
    virtual void beginProgress() = 0;                        // 21
    virtual void showProgressText(void* context) = 0;        // 22
    virtual void endProgress() = 0;                          // 23
    virtual void refresh() = 0;                              // 24
    // 25 displayMessage, 26 askQuestion: UninstallDialog.
    virtual int reportUnWritable(const std::wstring& list,
                                 const std::wstring& productName) = 0;  // 27
    // 28 reportUnDeletable, 29 reportRunning: UninstallDialog.
};

}  // namespace uninstall
