// SPDX-License-Identifier: MIT
#include "util/unix/filesys.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include "toolkit.h"
#include "util/exception.h"
#include "util/file.h"
#include "util/language.h"
#include "util/unix/xstring_md.h"

namespace uninstall {
namespace {

using test::TempDir;

// Runs each test inside a fresh current directory and puts the current
// directory and HOME back afterwards.
class PathTest : public ::testing::Test {
  protected:
    // Checks how paths written by people or read from logs become absolute, normalised ones, and
    // how the running program's file is found. The fixture moves into a fresh directory and
    // records its path and parent, from which the tests build their expected results. Most tests
    // walk a table of inputs and print the failing one. Current directory, HOME and locale belong
    // to the whole process, so a test that changes them has to have them put back before the next
    // one runs.
    void SetUp() override {
        selectLanguage(lang::English);
        // A descriptor leads back to the old directory without needing its path.
        savedCwd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(savedCwd, 0);
        if (const char* home = std::getenv("HOME")) {
            savedHome = home;
        }
        ASSERT_EQ(::chdir(work.path().c_str()), 0);
        char buffer[PATH_MAX];
        // The path is asked of the system rather than taken from work, since getcwd returns it
        // with symbolic links resolved, as a relative path will be completed.
        ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
        cwd = fromNative(buffer);
        // For a directory right below the root this is empty, and parent + "/x" still gives "/x".
        parent = cwd.substr(0, cwd.rfind(L'/'));
    }
    void TearDown() override {
        // Members are destroyed after TearDown, so the process has left the temporary directory by
        // the time work goes away.
        EXPECT_EQ(::fchdir(savedCwd), 0);
        ::close(savedCwd);
        if (savedHome) {
            ::setenv("HOME", savedHome->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }

    TempDir work;
    std::wstring cwd;
    std::wstring parent;
    int savedCwd = -1;
    // Empty when HOME was not set, so that TearDown unsets it again. An empty HOME is a different
    // state: "~/docs" then gives "/docs" instead of a path below the current directory.
    std::optional<std::string> savedHome;
};

struct Case {
    const wchar_t* input;
    // An owning string, because some expected paths are put together from cwd at run time.
    std::wstring expected;
};

TEST_F(PathTest, NormalisesAbsolutePaths) {
    // Spaces and tabs around the text are trimmed, but a newline belongs to the name. One slash at
    // the end is dropped, while two or more leave one: "/a/b/" gives "/a/b" and "/a/b//" gives
    // "/a/b/". ".." stops at the root. A leading "~guest" becomes "/home/guest" before ".." is
    // resolved, so "~guest/../x" ends as "/home/x".
    const Case cases[] = {
        {L"  /opt//app/./bin/../lib/\t", L"/opt/app/lib"},
        {L"/opt/app/./bin/../install.log", L"/opt/app/install.log"},
        {L"/..", L"/"},
        {L"/../..", L"/"},
        {L"/a/..", L"/"},
        {L"/a/b/../../..", L"/"},
        {L"/a/b//", L"/a/b/"},
        {L"/a/b///", L"/a/b/"},
        {L"/a/b/", L"/a/b"},
        {L"/a/..//", L"/"},
        {L"/a//b/.", L"/a/b"},
        {L"/", L"/"},
        {L"//", L"/"},
        {L"///x", L"/x"},
        {L"/x/...x/.profile/..x/...", L"/x/...x/.profile/..x/..."},
        {L"/a/~/b", L"/a/~/b"},
        {L"\t /a\n ", L"/a\n"},
        {L"~guest/docs", L"/home/guest/docs"},
        {L"~guest/../x", L"/home/x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalizePath(c.input), c.expected) << "input: [" << toNative(c.input) << "]";
    }
}

TEST_F(PathTest, ResolvesRelativePathsAgainstTheCurrentDirectory) {
    // Empty or blank text means the current directory itself. A lone "~" is an ordinary name,
    // unlike "~/", and "~x" is absolute once expanded.
    const Case cases[] = {
        {L"../x", parent + L"/x"},
        {L"", cwd},
        {L"  ", cwd},
        {L".", cwd},
        {L"~", cwd + L"/~"},
        {L"x/./y/..", cwd + L"/x"},
        {L"x//", cwd + L"/x/"},
        {L"~x", L"/home/x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalizePath(c.input), c.expected) << "input: [" << toNative(c.input) << "]";
    }
}

TEST_F(PathTest, ExpandsTheHomeDirectory) {
    // HOME takes the place of the tilde alone, and the result is then normalised like other text.
    // With HOME "rel", "~/docs" becomes "rel/docs", which is relative and so lands below the
    // current directory.
    struct HomeCase {
        const char* home;  // null: unset
        const wchar_t* input;
        std::wstring expected;
    } cases[] = {
        {"/home/u", L"~/docs", L"/home/u/docs"}, {"/home/u", L"~/docs//", L"/home/u/docs/"},
        {"/home/u/", L"~/", L"/home/u/"},  // "/home/u/" + "/" ends in two
        {nullptr, L"~/docs", cwd + L"/docs"},    {"", L"~/docs", L"/docs"},
        {"rel", L"~/docs", cwd + L"/rel/docs"},
    };
    for (const HomeCase& c : cases) {
        if (c.home) {
            ::setenv("HOME", c.home, 1);
        } else {
            ::unsetenv("HOME");
        }
        EXPECT_EQ(normalizePath(c.input), c.expected)
            << "input: [" << toNative(c.input) << "] HOME=" << (c.home ? c.home : "(unset)");
    }
}

TEST_F(PathTest, JoinsRelativeNamesToABaseDirectory) {
    const Directory base(L"/opt/app");
    const Directory root(L"/");
    struct BaseCase {
        const Directory& base;
        const wchar_t* input;
        const wchar_t* expected;
    } cases[] = {
        {base, L"install.log", L"/opt/app/install.log"},
        {base, L"~/x", L"/opt/app/~/x"},
        {base, L"/etc/x", L"/etc/x"},
        {base, L" ../lib\t", L"/opt/lib"},
        {base, L"", L"/opt/app"},
        {root, L"x", L"/x"},
    };
    for (const BaseCase& c : cases) {
        EXPECT_EQ(normalizePath(c.input, &c.base), c.expected)
            << "input: [" << toNative(c.input) << "]";
    }
}

TEST_F(PathTest, CanonicalisingDoesNotTrim) {
    // The leading space makes this a relative path whose first component is a single space.
    EXPECT_EQ(canonicalizePath(L" /a"), cwd + L"/ /a");
    EXPECT_EQ(canonicalizePath(L"/a/./b/"), L"/a/b");
}

TEST_F(PathTest, FailsWithoutACurrentDirectoryOnlyForRelativePaths) {
    TempDir gone;
    const std::string doomed = gone / "doomed";
    ASSERT_EQ(::mkdir(doomed.c_str(), 0700), 0);
    ASSERT_EQ(::chdir(doomed.c_str()), 0);
    // The process now stands in a directory that no longer exists, so getcwd fails. An absolute
    // path does not need it and must still work.
    ASSERT_EQ(::rmdir(doomed.c_str()), 0);

    EXPECT_EQ(normalizePath(L"/abs/./x"), L"/abs/x");
    for (const wchar_t* input : {L"x", L"", L"~"}) {
        try {
            normalizePath(input);
            ADD_FAILURE() << "no error for [" << toNative(input) << "]";
        } catch (const Error& e) {
            EXPECT_STREQ(e.getMessage(), L"Unable to detect current directory");
        }
    }
}

TEST_F(PathTest, RejectsAHomeTheLocaleCannotDecode) {
    // Copied into a string, because a later setlocale call may overwrite the text the pointer
    // leads to.
    const std::string savedLocale = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "en_US.UTF-8"), nullptr);
    ::setenv("HOME", "/home/\xff", 1);
    try {
        normalizePath(L"~/x");
        ADD_FAILURE() << "no error";
    } catch (const FatalError& e) {
        // The byte 0xff cannot occur in UTF-8; the message shows a question mark in its place.
        EXPECT_STREQ(e.getMessage(), L"Invalid localized string: /home/?");
    }
    std::setlocale(LC_CTYPE, savedLocale.c_str());
}

// Only the logged text is written in the chosen form: the directory it is
// taken against and HOME are the system's bytes, which a detour through
// wide text would have turned into other bytes (the UTF-8 of their Latin-1
// reading).
TEST_F(PathTest, NativePathsConvertOnlyTheTextItself) {
    const std::string savedLocale = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "en_US.ISO-8859-1"), nullptr);
    ::setenv("HOME", "/home/j\xc3\xb6rg", 1);
    const std::string current = "/srv/caf\xc3\xa9";
    const struct {
        const wchar_t* text;
        const char* utf8;
        const char* local;
    } cases[] = {
        {L"/opt/caf\u00e9/x", "/opt/caf\xc3\xa9/x", "/opt/caf\xe9/x"},
        {L"sub/\u00e9", "/srv/caf\xc3\xa9/sub/\xc3\xa9", "/srv/caf\xc3\xa9/sub/\xe9"},
        {L"../\u00e9", "/srv/\xc3\xa9", "/srv/\xe9"},
        {L" \t/a//./b/../\u00e9 ", "/a/\xc3\xa9", "/a/\xe9"},
        {L"/a/\u00e9//", "/a/\xc3\xa9/", "/a/\xe9/"},
        {L"~/\u00e9", "/home/j\xc3\xb6rg/\xc3\xa9", "/home/j\xc3\xb6rg/\xe9"},
        {L"~x/\u00e9", "/home/x/\xc3\xa9", "/home/x/\xe9"},
        {L"/../..", "/", "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nativePathFrom(c.text, current, NameForm::Utf8), c.utf8) << toNative(c.text);
        EXPECT_EQ(nativePathFrom(c.text, current, NameForm::Locale), c.local) << toNative(c.text);
    }
    // Relative to the process's own current directory.
    EXPECT_EQ(nativePathFrom(L"\u00e9", NameForm::Utf8), toNative(cwd) + "/\xc3\xa9");
    // This Cyrillic letter has no Latin-1 byte, so the locale form must fail rather than name
    // another file. The UTF-8 form does not depend on the locale.
    EXPECT_THROW(nativePathFrom(L"/\u0434", current, NameForm::Locale), FatalError);
    EXPECT_EQ(nativePathFrom(L"/\u0434", current, NameForm::Utf8), "/\xd0\xb4");
    std::setlocale(LC_CTYPE, savedLocale.c_str());
}

TEST(TrailingSlashTest, StripsOnlyTheSlashesThatEndThePath) {
    // A path made of slashes keeps one, since an empty string would no longer name the root.
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/opt/p/link/", "/opt/p/link"},
        {"/opt/p/dir///", "/opt/p/dir"},
        {"/opt/p", "/opt/p"},
        {"/", "/"},
        {"//", "/"},
        {"", ""},
        {"a/", "a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(withoutTrailingSlashes(c.path), c.expected) << c.path;
    }
}

TEST(ExecutableFileTest, NamesTheRunningProgram) {
    char buffer[PATH_MAX];
    // readlink does not terminate the text, so the length it returns is what bounds the string
    // compared below.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    ASSERT_GT(length, 0);
    const std::unique_ptr<File> file = getExecutableFile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getNativePath(), std::string(buffer, length));
    EXPECT_EQ(file->exists(), 1);
    EXPECT_EQ(file->isExecutable(), 1);
    const std::unique_ptr<Directory> directory = file->getParent();
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(directory->exists(), 1);
}

}  // namespace
}  // namespace uninstall
