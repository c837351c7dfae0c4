// SPDX-License-Identifier: MIT
#include "util/exception.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <string>

#include "toolkit.h"
#include "util/language.h"
#include "util/messages.h"

namespace uninstall {
namespace {

using test::LanguageGuard;

// Pins down the texts, kind numbers and throwing behaviour of Error, FatalError and
// AssertionFailedError. A message built from a message number or an assertion site takes the
// language current at construction, so those tests first call choose() and then compare
// getMessage() with a literal. choose() changes the locale and language of the whole process; the
// guard member is constructed before each test body and destroyed after it, which puts both back.
// Several tests expect a constructor itself to throw, and there the order of the catch clauses
// tells which class came out.
class ExceptionTest : public ::testing::Test {
  protected:
    LanguageGuard guard;

    // Uses a UTF-8 locale because selectLanguage falls back to English when the locale cannot show
    // a language; the second assertion catches such a fallback. A failing ASSERT leaves only this
    // helper, so the calling test still runs on.
    void choose(int index) {
        ASSERT_TRUE(LanguageGuard::useLocale("en_US.UTF-8"));
        selectLanguage(index);
        ASSERT_EQ(currentLanguageIndex(), index);
    }
};

TEST_F(ExceptionTest, AssertionNamesModuleAndLineInTheCurrentLanguage) {
    struct {
        int language;
        const wchar_t* text;
    } cases[] = {
        {lang::English, L"ASSERT: file lib/x, line 12"},
        {lang::Polish, L"ASSERT: plik lib/x, linia 12"},
        {lang::German, L"ASSERT: Datei lib/x, Zeile 12"},
        {lang::French, L"ASSERT: fichier lib/x, ligne 12"},
    };
    for (const auto& c : cases) {
        choose(c.language);
        // The temporary lives until the comparison is done, so the pointer from getMessage() is
        // still valid here.
        EXPECT_STREQ(AssertionFailedError("lib/x", 12).getMessage(), c.text) << c.language;
    }
    choose(lang::English);
    // Module and line can also arrive packed in one constexpr value; the text must have the same
    // form as with two separate arguments.
    constexpr AssertionSite site{"src/kernel/logger", 415};
    EXPECT_STREQ(AssertionFailedError(site).getMessage(),
                 L"ASSERT: file src/kernel/logger, line 415");
}

TEST_F(ExceptionTest, FatalErrorFromMessageAndArguments) {
    struct {
        int language;
        const wchar_t* text;
    } cases[] = {
        {lang::English, L"Unable to read file /opt/app/install.log"},
        {lang::Italian, L"Impossibile leggere il file /opt/app/install.log"},
    };
    for (const auto& c : cases) {
        choose(c.language);
        EXPECT_STREQ(FatalError(msg::CannotReadFile, L"/opt/app/install.log").getMessage(), c.text)
            << c.language;
    }
}

TEST_F(ExceptionTest, ReasonFollowsOnALineOfItsOwn) {
    choose(lang::English);
    try {
        // A throw uses the static type of its operand, so the handler below also proves that
        // because() yields a FatalError and not a base class.
        throw FatalError(msg::CannotReadFile, L"/opt/app/install.log")
            .because(L"Permission denied");
    } catch (const FatalError& e) {
        EXPECT_STREQ(e.getMessage(),
                     L"Unable to read file /opt/app/install.log\nPermission denied");
    }
    // Without a first text there is no line break either: the result is "why", not "\nwhy".
    EXPECT_STREQ(FatalError(static_cast<const wchar_t*>(nullptr)).because(L"why").getMessage(),
                 L"why");
}

TEST_F(ExceptionTest, TextIsFixedInTheLanguageOfConstruction) {
    choose(lang::English);
    const Error error(msg::NoCurrentDirectory);
    // Switching after construction must not matter: the text was composed under English, and
    // getMessage() does not look it up again.
    choose(lang::German);
    EXPECT_STREQ(error.getMessage(), L"Unable to detect current directory");
}

TEST_F(ExceptionTest, KindsOfTheClasses) {
    choose(lang::English);
    EXPECT_EQ(Error(msg::NoCurrentDirectory).getKind(), 1);
    // Kind 2 belongs to the class, whether the object was built from plain text or from a message
    // number.
    EXPECT_EQ(FatalError(L"text").getKind(), 2);
    EXPECT_EQ(FatalError(msg::InvalidString).getKind(), 2);
    EXPECT_EQ(AssertionFailedError("m", 1).getKind(), 3);
}

TEST_F(ExceptionTest, FatalErrorKeepsAPrivateCopyOfItsText) {
    std::wstring text = L"disk on fire";
    // Five elements hold the four letters of "gone" and the terminator.
    auto owned = std::make_unique<wchar_t[]>(5);
    std::wcscpy(owned.get(), L"gone");
    const FatalError fromString(text);
    const FatalError fromPointer(owned.get());
    // The sources are overwritten, emptied and freed, so an exception that kept only a pointer
    // would show a changed text or read released memory. The overwrite comes first because clear()
    // need not touch the later characters.
    text[0] = L'D';
    text.clear();
    owned.reset();
    EXPECT_STREQ(fromString.getMessage(), L"disk on fire");
    EXPECT_STREQ(fromPointer.getMessage(), L"gone");
    // A null text stays null and does not become an empty string, hence the pointer comparison.
    EXPECT_EQ(FatalError(static_cast<const wchar_t*>(nullptr)).getMessage(), nullptr);
}

TEST_F(ExceptionTest, MissingMessageReplacesTheExceptionBeingBuilt) {
    choose(lang::English);
    try {
        // The constructor looks the message up and throws from inside, so the next line is reached
        // only if the lookup wrongly succeeds.
        FatalError error(999);
        ADD_FAILURE() << "built from a missing message";
    } catch (const FatalError& e) {
        // The error number follows the language: 1000 under English here, 3000 under Russian
        // below, the same values that currentLanguageBase() gives for them. The wording stays
        // English in both.
        EXPECT_STREQ(e.getMessage(), L"Message 999 not found (error 1000)");
    }
    choose(lang::Russian);
    try {
        // Even a plain Error ends in a FatalError when its message is missing.
        Error error(998, L"x");
        ADD_FAILURE() << "built from a missing message";
    } catch (const Error&) {
        ADD_FAILURE() << "the Error under construction escaped";
    } catch (const FatalError& e) {
        EXPECT_STREQ(e.getMessage(), L"Message 998 not found (error 3000)");
    }
}

TEST_F(ExceptionTest, AssertionWithAnUnconvertibleFileNameRaisesTheConversionError) {
    choose(lang::English);
    try {
        // The byte 0xff never occurs in valid UTF-8, so converting the module name fails while the
        // assertion text is being composed.
        AssertionFailedError error("src/\xff", 1);
        ADD_FAILURE() << "built from an invalid file name";
    } catch (const AssertionFailedError&) {
        ADD_FAILURE() << "the assertion escaped";
    } catch (const FatalError& e) {
        EXPECT_STREQ(e.getMessage(), L"Invalid localized string");
    }
}

// raise() must throw the object's own class, also when called through the
// base, so that the handler for that class catches it.
TEST_F(ExceptionTest, RaiseThrowsTheObjectsOwnClass) {
    choose(lang::English);
    const Error error(msg::NoCurrentDirectory);
    const FatalError fatal(L"fatal text");
    const AssertionFailedError assertion("lib/x", 12);

    // The call goes through the base on purpose: a "throw *this" written in the base class would
    // copy only the Exception part, and the specific handlers would miss it.
    const Exception& asError = error;
    EXPECT_THROW(asError.raise(), Error);
    const Exception& asFatal = fatal;
    EXPECT_THROW(asFatal.raise(), FatalError);
    const Exception& asAssertion = assertion;
    EXPECT_THROW(asAssertion.raise(), AssertionFailedError);

    try {
        asFatal.raise();
    } catch (const Exception& e) {
        // Kind and text must survive the copy that the throw makes.
        EXPECT_EQ(e.getKind(), 2);
        EXPECT_STREQ(e.getMessage(), L"fatal text");
    }
    try {
        // Handlers are tried in order, so FatalError has to stand before Exception to notice an
        // assertion that is derived from it.
        asAssertion.raise();
    } catch (const FatalError&) {
        ADD_FAILURE() << "an assertion is no FatalError";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.getMessage(), L"ASSERT: file lib/x, line 12");
    }
}

TEST_F(ExceptionTest, CheckThrowsOnlyWhenTheConditionFails) {
    choose(lang::English);
    constexpr AssertionSite site{"src/util/file", 77};
    EXPECT_NO_THROW(check(true, site));
    try {
        // The site given to check() supplies the module and line of the text.
        check(false, site);
        ADD_FAILURE() << "no assertion";
    } catch (const AssertionFailedError& e) {
        EXPECT_STREQ(e.getMessage(), L"ASSERT: file src/util/file, line 77");
    }
}

}  // namespace
}  // namespace uninstall
