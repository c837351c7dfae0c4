// SPDX-License-Identifier: MIT
#include "util/unix/uninstallhook.h"

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "test_util.h"
#include "util/exception.h"
#include "util/language.h"

namespace uninstall {
namespace {

const std::string kHookDir = UNINSTALL_HOOK_DIR;

std::string hookPath(const std::string& name) {
    return kHookDir + "/" + name + ".so";
}

std::wstring wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// Whether the library at `path` is loaded in this process now.
bool isLoaded(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    dlclose(handle);
    return true;
}

// The message of the FatalError that calling the hook raises, or "" when it
// succeeds.
std::wstring callHook(const std::wstring& name) {
    try {
        UninstallHook(name).callPreUninstall();
    } catch (const FatalError& e) {
        return e.getMessage();
    }
    return L"";
}

class UninstallHookTest : public ::testing::Test {
  protected:
    void SetUp() override { selectLanguage(lang::English); }
};

TEST_F(UninstallHookTest, OutcomesByLibrary) {
    struct {
        const char* library;
        const wchar_t* message;  // with %s for the name
    } cases[] = {
        {"hook_ok", L""},
        {"hook_both", L""},
        {"hook_chdir", L""},
        {"hook_fail3", L"'PreUninstall' call from '%s' failed - exit code 3"},
        {"hook_underscore_only", L"'PreUninstall' call from '%s' failed - exit code 5"},
        {"hook_none", L"Cannot find 'PreUninstall' dll entry in '%s'"},
        {"hook_unresolved", L"Cannot load library '%s'"},
        {"hook_missing", L"Cannot load library '%s'"},
    };
    char saved[PATH_MAX];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    for (const auto& c : cases) {
        const std::wstring name = wide(hookPath(c.library));
        std::wstring expected = c.message;
        if (const auto at = expected.find(L"%s"); at != std::wstring::npos) {
            expected.replace(at, 2, name);
        }
        EXPECT_EQ(callHook(name), expected) << c.library;
    }
    ASSERT_EQ(chdir(saved), 0);
}

TEST_F(UninstallHookTest, ClosesTheLibraryOnlyAfterSuccess) {
    const std::string ok = hookPath("hook_ok");
    const std::string failing = hookPath("hook_fail3");
    const std::string none = hookPath("hook_none");
    EXPECT_EQ(callHook(wide(ok)), L"");
    EXPECT_FALSE(isLoaded(ok));
    EXPECT_NE(callHook(wide(failing)), L"");
    EXPECT_TRUE(isLoaded(failing));
    EXPECT_NE(callHook(wide(none)), L"");
    EXPECT_TRUE(isLoaded(none));
}

TEST_F(UninstallHookTest, RunsInTheCurrentDirectory) {
    test::TempDir dir;
    const std::string marker = dir / "marker";
    const int status = test::runInChild([&] {
        setenv("HOOK_MARKER", marker.c_str(), 1);
        if (chdir(dir.path().c_str()) != 0) {
            return 1;
        }
        UninstallHook(wide(hookPath("hook_ok"))).callPreUninstall();
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(test::readFile(marker), dir.path() + "\n");
}

TEST_F(UninstallHookTest, RelativeNamesAreResolvedByTheLoader) {
    const int status = test::runInChild([] {
        if (chdir((kHookDir + "/..").c_str()) != 0) {
            return 1;
        }
        // A name with a slash is a path from the current directory.
        UninstallHook(L"hooks/hook_ok.so").callPreUninstall();
        // A bare name is only looked for in the loader's search path.
        if (chdir(kHookDir.c_str()) != 0) {
            return 2;
        }
        try {
            UninstallHook(L"hook_ok.so").callPreUninstall();
        } catch (const FatalError& e) {
            return std::wstring(e.getMessage()) == L"Cannot load library 'hook_ok.so'" ? 0 : 3;
        }
        return 4;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(UninstallHookTest, UnconvertibleNameIsAnError) {
    const int status = test::runInChild([] {
        setenv("LC_ALL", "en_US.ISO-8859-1", 1);
        selectLanguage(lang::English);
        try {
            UninstallHook(L"/opt/\u4e00/hook.so").callPreUninstall();
        } catch (const FatalError& e) {
            return std::wstring(e.getMessage()) == L"Invalid localized string: /opt/\u4e00/hook.so"
                       ? 0
                       : 1;
        }
        return 2;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace uninstall
