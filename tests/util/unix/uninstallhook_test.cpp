// SPDX-License-Identifier: MIT
#include "util/unix/uninstallhook.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "toolkit.h"
#include "util/exception.h"
#include "util/language.h"

namespace uninstall {
namespace {

using test::widen;

const std::string kHookDir = UNINSTALL_HOOK_DIR;

std::string hookPath(const std::string& name) {
    return kHookDir + "/" + name + ".so";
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
std::wstring callHook(const std::wstring& name, UniqueFd library = UniqueFd()) {
    try {
        UninstallHook(name, std::move(library)).callPreUninstall();
    } catch (const FatalError& e) {
        return e.getMessage();
    }
    return L"";
}

std::wstring firstLine(const std::wstring& text) {
    return text.substr(0, text.find(L'\n'));
}

// What follows the first line: the loader's reason, if any.
std::wstring reason(const std::wstring& text) {
    const auto end = text.find(L'\n');
    return end == std::wstring::npos ? L"" : text.substr(end + 1);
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
        {"hook_fail_negative", L"'PreUninstall' call from '%s' failed - exit code 4294967295"},
        {"hook_exit", L"'PreUninstall' call from '%s'\nended the process - exit code 4"},
        {"hook_crash", L"'PreUninstall' call from '%s'\ncrashed - signal 11"},
        {"hook_throw", L"'PreUninstall' call from '%s'\nraised an exception"},
        {"hook_fork", L"'PreUninstall' call from '%s'\nforked the process"},
        {"hook_underscore_only", L"'PreUninstall' call from '%s' failed - exit code 5"},
        {"hook_none", L"Cannot find 'PreUninstall' dll entry in '%s'"},
        {"hook_unresolved", L"Cannot load library '%s'"},
        {"hook_missing", L"Cannot load library '%s'"},
    };
    char saved[PATH_MAX];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    for (const auto& c : cases) {
        const std::wstring name = widen(hookPath(c.library));
        std::wstring expected = c.message;
        if (const auto at = expected.find(L"%s"); at != std::wstring::npos) {
            expected.replace(at, 2, name);
        }
        const std::wstring message = callHook(name);
        // The loader's reason follows a failed load or lookup, naming the
        // library; any other outcome is the message alone (whose second
        // line, if any, says how the call ended).
        const bool loader = expected.starts_with(L"Cannot");
        EXPECT_EQ(loader ? firstLine(message) : message, expected) << c.library;
        EXPECT_EQ(reason(message).starts_with(name + L": "), loader) << c.library;
    }
    ASSERT_EQ(chdir(saved), 0);
}

// A process the hook starts in the background outlives the hook's own
// process: it is found all the same, and the hook has failed.
TEST_F(UninstallHookTest, ProcessLeftInTheBackgroundIsAFailure) {
    setenv("HOOK_COMMAND", "sleep 5 </dev/null >/dev/null 2>&1 &", 1);
    const std::wstring name = widen(hookPath("hook_run"));
    const std::wstring message = callHook(name);
    unsetenv("HOOK_COMMAND");
    EXPECT_EQ(message, L"'PreUninstall' call from '" + name + L"'\nforked the process");
}

// The hook runs in a child process: the caller never has the library loaded,
// whatever the outcome.
TEST_F(UninstallHookTest, NeverLoadsTheLibraryIntoTheCaller) {
    for (const char* name : {"hook_ok", "hook_fail3", "hook_none", "hook_exit"}) {
        const std::string path = hookPath(name);
        callHook(widen(path));
        EXPECT_FALSE(isLoaded(path)) << name;
    }
}

// Given a descriptor, the library opened there is loaded, whatever the name
// says; the reason of a failure names the library, not the descriptor.
TEST_F(UninstallHookTest, LoadsThroughTheGivenDescriptor) {
    test::TempDir dir;
    const std::string marker = dir / "marker";
    setenv("HOOK_MARKER", marker.c_str(), 1);
    EXPECT_EQ(callHook(L"/nonexistent/hook.so",
                       UniqueFd(open(hookPath("hook_ok").c_str(), O_RDONLY | O_CLOEXEC))),
              L"");
    unsetenv("HOOK_MARKER");
    EXPECT_TRUE(test::readFile(marker).size() > 0);

    const std::string text = dir / "text.so";
    test::writeFile(text, "not a library\n");
    EXPECT_EQ(callHook(L"lib/hook.so", UniqueFd(open(text.c_str(), O_RDONLY | O_CLOEXEC))),
              L"Cannot load library 'lib/hook.so'\nlib/hook.so: file too short");
}

// A script runs by the path of the file held open, and only while that path
// leads to it: a file put at the name the kernel gives for a removed one
// ("NAME (deleted)") never runs in its place.
TEST_F(UninstallHookTest, ScriptRunsOnlyAsTheFileHeldOpen) {
    test::TempDir dir;
    const std::string script = dir / "prerm";
    const std::string ran = dir / "ran";
    test::writeFile(script, "#!/bin/sh\necho \"$0\" >" + ran + "\n");
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    EXPECT_EQ(callHook(L"lib/prerm", UniqueFd(open(script.c_str(), O_RDONLY | O_CLOEXEC))), L"");
    EXPECT_EQ(test::readFile(ran), script + "\n");

    ASSERT_EQ(unlink(ran.c_str()), 0);
    UniqueFd held(open(script.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(unlink(script.c_str()), 0);
    const std::string impostor = script + " (deleted)";
    test::writeFile(impostor, "#!/bin/sh\necho impostor >" + ran + "\n");
    ASSERT_EQ(chmod(impostor.c_str(), 0755), 0);
    EXPECT_EQ(callHook(L"lib/prerm", std::move(held)),
              L"The hook script 'lib/prerm'\nis not the file that was checked");
    EXPECT_EQ(test::readFile(ran), "");
}

TEST_F(UninstallHookTest, RunsInTheCurrentDirectory) {
    test::TempDir dir;
    const std::string marker = dir / "marker";
    const int status = test::runInChild([&] {
        setenv("HOOK_MARKER", marker.c_str(), 1);
        if (chdir(dir.path().c_str()) != 0) {
            return 1;
        }
        UninstallHook(widen(hookPath("hook_ok"))).callPreUninstall();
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
            return firstLine(e.getMessage()) == L"Cannot load library 'hook_ok.so'" ? 0 : 3;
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
