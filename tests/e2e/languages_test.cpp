// SPDX-License-Identifier: MIT
// The dialogue in the log's language or the user's, in the locale's encoding.
#include <iconv.h>

#include "harness.h"

namespace uninstall::test {
namespace {

// Re-encodes `bytes` from `from` to UTF-8 (glibc's iconv); empty on failure.
std::string toUtf8(const std::string& bytes, const char* from) {
    iconv_t cd = ::iconv_open("UTF-8", from);
    // iconv_open reports failure as -1 cast to the handle type, not as null, and there is then no
    // descriptor to close.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return "";
    }
    std::string in = bytes;
    // Room for the whole result in one call, since a KOI8-R byte takes at most three bytes in
    // UTF-8. A buffer too small would make iconv fail, and the result would be empty.
    std::string out(bytes.size() * 4 + 16, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    const std::size_t rc = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    ::iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1)) {
        return "";
    }
    // iconv lowered outLeft by what it wrote, so the difference is the length of the text: 10
    // bytes in give a buffer of 56, and with 38 left over the result is 18 bytes.
    out.resize(out.size() - outLeft);
    return out;
}

// Writes the sample product's log again with `language` in it, then runs the uninstaller without
// -batch, so that it asks and reads `typed`. An accepted yes removes the product, so each call
// needs a fresh one.
Result dialogue(const Product& product, const char* locale, const wchar_t* language,
                std::string_view typed) {
    Log log = sampleProduct(product);
    log.language = language;
    product.writeLog(log);
    RunOptions options;
    options.env = {{"LC_ALL", locale}};
    return run(product.exe(), options, typed);
}

// The literal is split after \xb6 because a hex escape takes every hex digit that follows, and the
// "c" of "chten" is one.
const std::string kGermanQuestion =
    "M\xc3\xb6"
    "chten Sie Foo wirklich vollst\xc3\xa4ndig von Ihrem Computer entfernen "
    "(ja/nein)?: ";
const std::string kGermanDone =
    "Alle Komponenten von Foo wurden erfolgreich von Ihrem Computer entfernt.\n";

TEST(Languages, GermanAcceptsOnlyJaAndNein) {
    // Both the log's explicit German and German taken from the locale.
    for (const wchar_t* language : {L"5", L"1"}) {
        Product yes;
        // "yes" is no answer in German, so the question comes a second time; "JA" shows that case
        // does not matter.
        Result r = dialogue(yes, "de_DE.UTF-8", language, "yes\nJA\n");
        EXPECT_EQ(r.status, 0) << r;
        EXPECT_EQ(r.out, kGermanQuestion + kGermanQuestion + kGermanDone);
        EXPECT_FALSE(pathExists(yes.dir()));

        Product no;
        r = dialogue(no, "de_DE.UTF-8", language, "nein\n");
        // Status 3 is a refusal by the user, with nothing removed.
        EXPECT_EQ(r.status, 3) << r;
        EXPECT_EQ(r.out, kGermanQuestion);
        EXPECT_TRUE(sampleIntact(no));
    }
}

// The log's language decides the words, typed in a locale of that language.
TEST(Languages, EveryLanguageTakesItsOwnWords) {
    for (const uninstall::test::LanguageAnswers& a : uninstall::test::kAnswers) {
        SCOPED_TRACE(a.name);
        // The log holds the language as decimal text, so index 5 becomes L"5".
        const std::wstring language = std::to_wstring(a.index);
        Product no;
        Result r = dialogue(no, a.locale, language.c_str(), uninstall::test::utf8(a.no) + "\n");
        EXPECT_EQ(r.status, 3) << r;
        EXPECT_TRUE(sampleIntact(no));

        Product yes;
        r = dialogue(yes, a.locale, language.c_str(), uninstall::test::utf8(a.yes) + "\n");
        EXPECT_EQ(r.status, 0) << r;
        EXPECT_FALSE(pathExists(yes.dir()));
    }
}

// The system's reason too, where the C library has it in that language.
TEST(Languages, GermanErrorsInTheLocalesLanguage) {
    if (!fs::exists("/usr/share/locale/de/LC_MESSAGES/libc.mo")) {
        GTEST_SKIP() << "the C library's German messages are not installed";
    }
    // No log is written here, so reading it fails and only the locale can choose the language.
    Product product;
    RunOptions options;
    options.env = {{"LC_ALL", "de_DE.UTF-8"}};
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 255) << r;
    EXPECT_EQ(r.out, "Schwerwiegender Fehler: Datei " + product.logPath().string() +
                         " kann nicht gelesen werden\nDatei oder Verzeichnis nicht gefunden\n");
}

TEST(Languages, FrenchOui) {
    Product product;
    Result r = dialogue(product, "fr_FR.UTF-8", L"4", "oui\n");
    EXPECT_EQ(r.status, 0) << r;
    // Typed input is not echoed, so the closing message follows the question on the same line.
    EXPECT_EQ(r.out,
              "Voulez-vous vraiment supprimer compl\xc3\xa8tement Foo de l'ordinateur "
              "(oui/non) ?: Tous les composants de Foo ont \xc3\xa9t\xc3\xa9 supprim\xc3\xa9s "
              "avec succ\xc3\xa8s de votre ordinateur.\n");
    EXPECT_FALSE(pathExists(product.dir()));
}

// Russian uses the English answer words; the text arrives in KOI8-R.
TEST(Languages, RussianUnderKoi8r) {
    Product product;
    Result r = dialogue(product, "ru_RU.KOI8-R", L"3", "yes\n");
    EXPECT_EQ(r.status, 0) << r;
    // A failed conversion gives an empty string, which cannot match.
    EXPECT_EQ(toUtf8(r.out, "KOI8-R"),
              "Вы действительно хотите полностью удалить Foo с компьютера (yes/no)?: "
              "Все компоненты Foo успешно удалены с вашего компьютера.\n");
    EXPECT_FALSE(pathExists(product.dir()));
}

TEST(Languages, HelpInTheLocalesLanguage) {
    Product product;
    RunOptions options;
    options.env = {{"LC_ALL", "de_DE.UTF-8"}};
    options.args = {"--help"};
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 0) << r;
    // rfind with position 0 matches only at the start, which leaves the rest of the help text
    // open.
    EXPECT_EQ(r.out.rfind("Aufruf: uninstall [-batch] [--dry-run] [--purge] [--report=DATEI]\n", 0),
              0u)
        << r;
}

}  // namespace
}  // namespace uninstall::test
