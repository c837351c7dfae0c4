// SPDX-License-Identifier: MIT
#include "uninstaller/rootrefusals.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "toolkit.h"
#include "util/exception.h"
#include "util/file.h"
#include "util/messages.h"

namespace uninstall {
namespace {

// What the refusals of a run as root name first. The rule of who can change
// a path is ownership.h's and tested there; the whole run's refusals are in
// the end-to-end faults.
TEST(RootRefusals, NameTheFirstPathOthersCanChange) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the refusals apply to root only";
    }
    const struct {
        const char* name;
        // Arranges the product at `root`; returns the path refused first,
        // empty when the run goes on.
        std::function<std::string(const std::string& root)> arrange;
        std::wstring library;  // the logged hook library; empty: none
        bool opened;           // the library comes back open for loading
    } cases[] = {
        {"trusted, no library", [](const std::string&) { return std::string(); }, L"", false},
        {"trusted, a library the loader looks up", [](const std::string&) { return std::string(); },
         L"libhook.so", false},
        {"trusted, a library by path", [](const std::string&) { return std::string(); },
         L"lib/hook.so", true},
        {"the log before its directory",
         [](const std::string& root) {
             ::chmod(root.c_str(), 0777);
             ::chmod((root + "/install.log").c_str(), 0666);
             return root + "/install.log";
         },
         L"lib/hook.so", false},
        {"the directory before the library",
         [](const std::string& root) {
             ::chmod(root.c_str(), 0777);
             ::chmod((root + "/lib/hook.so").c_str(), 0666);
             return root;
         },
         L"lib/hook.so", false},
        {"the library",
         [](const std::string& root) {
             ::chmod((root + "/lib/hook.so").c_str(), 0666);
             return root + "/lib/hook.so";
         },
         L"lib/hook.so", false},
        {"a library that is not there",
         [](const std::string& root) { return root + "/lib/gone.so"; }, L"lib/gone.so", false},
    };
    for (const auto& c : cases) {
        test::TempDir temp{"rootrefusals-test", test::TempDir::Shared};
        const std::string root = temp.path();
        test::writeFile(root + "/install.log", "log");
        ::chmod((root + "/install.log").c_str(), 0644);
        test::makeDirectory(root + "/lib");
        test::writeFile(root + "/lib/hook.so", "hook");
        ::chmod((root + "/lib/hook.so").c_str(), 0644);
        const std::string refused = c.arrange(root);

        const Directory directory(test::widen(root));
        File log(directory, L"install.log");
        ASSERT_EQ(log.openForInspection(), 0) << c.name;
        const std::wstring* library = c.library.empty() ? nullptr : &c.library;
        try {
            const UniqueFd opened =
                refuseWritableByOthers(log, directory, library, NameForm::Locale);
            EXPECT_EQ(refused, "") << c.name;
            EXPECT_EQ(opened.valid(), c.opened) << c.name;
        } catch (const FatalError& e) {
            EXPECT_EQ(std::wstring(e.getMessage()),
                      formatMessage(msg::UntrustedPath, test::widen(refused)))
                << c.name;
        }
    }
}

}  // namespace
}  // namespace uninstall
