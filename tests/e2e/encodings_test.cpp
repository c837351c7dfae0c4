// SPDX-License-Identifier: MIT
// A logged name names the same file whatever the locale. The log is written
// from UTF-8 names; the uninstaller here runs under a Latin-1 locale, where
// "café" is other bytes. The item is whichever of the two names exists;
// where both do, nothing is removed and the report says why. The dry run
// predicts each outcome, and a file outside the product always survives.
#include "harness.h"

namespace uninstall::test {
namespace {

constexpr const char* kLatin1Locale = "de_DE.ISO-8859-1";
constexpr const char* kComplete =
    "All components of Foo were successfully removed from your computer.\n";
constexpr const char* kReport = "Severe error: Cannot delete the following files:\n\n{}/";
constexpr const char* kAdvice =
    "\n\nEnsure they are not being used by other applications\n"
    "and you have the necessary permissions.\n";
const std::string kAmbiguous =
    std::string(" (ambiguous: the name exists both in UTF-8 and in the locale's encoding)") +
    kAdvice;

// "café.desktop" and "données" in both byte forms.
constexpr const char* kCafeUtf8 = "caf\xc3\xa9.desktop";
constexpr const char* kCafeLatin1 = "caf\xe9.desktop";
constexpr const char* kDataUtf8 =
    "donn\xc3\xa9"
    "es";
constexpr const char* kDataLatin1 =
    "donn\xe9"
    "es";

struct Case {
    const char* name;
    // Files and directories (a trailing '/') created in the product, by
    // their bytes.
    std::vector<std::string> create;
    // The log's items: keyword and the UTF-8 name they were written from,
    // absolute in the product unless `relative`.
    std::vector<std::pair<const wchar_t*, std::string>> items;
    bool relative;
    int status;            // of the dry run and of the removal
    std::string expected;  // stdout of the removal, product path as "{}"
    std::vector<std::string> stays;
    std::vector<std::string> gone;
};

const Case kCases[] = {
    {"only the UTF-8 name exists",
     {kCafeUtf8, "plain.txt"},
     {{L"file", "plain.txt"}, {L"file", kCafeUtf8}},
     false,
     0,
     kComplete,
     {},
     {kCafeUtf8, "plain.txt"}},
    {"only the locale's name exists",
     {kCafeLatin1, "plain.txt"},
     {{L"file", "plain.txt"}, {L"file", kCafeUtf8}},
     false,
     0,
     kComplete,
     {},
     {kCafeLatin1, "plain.txt"}},
    {"both names exist",
     {kCafeUtf8, kCafeLatin1, "plain.txt"},
     {{L"file", "plain.txt"}, {L"file", kCafeUtf8}},
     false,
     1,
     std::string(kReport) + kCafeLatin1 + kAmbiguous,
     {kCafeUtf8, kCafeLatin1, "plain.txt"},
     {}},
    {"recursive directory under its UTF-8 name",
     {std::string(kDataUtf8) + "/", std::string(kDataUtf8) + "/sub/f"},
     {{L"recursivedirectory", kDataUtf8}},
     false,
     0,
     kComplete,
     {},
     {kDataUtf8}},
    {"recursive directory under both names",
     {std::string(kDataUtf8) + "/f", std::string(kDataLatin1) + "/f"},
     {{L"recursivedirectory", kDataUtf8}},
     false,
     1,
     std::string(kReport) + kDataLatin1 + kAmbiguous,
     {std::string(kDataUtf8) + "/f", std::string(kDataLatin1) + "/f"},
     {}},
    // A log unit that is no character (a lone surrogate, here from its
    // three-byte image) has neither form: that alone is still reported.
    {"a name no encoding can write",
     {"plain.txt"},
     {{L"file", "plain.txt"}, {L"file", "bad-\xed\xa0\x80"}},
     false,
     1,
     std::string(kReport) + "bad-? (the name cannot be converted in the current locale)" + kAdvice,
     {"plain.txt"},
     {}},
    // Relative items are taken against the product directory, whose own
    // name is bytes from the disk and stays so in either form.
    {"relative items in a directory named in UTF-8",
     {kCafeUtf8, std::string(kDataUtf8) + "/"},
     {{L"file", kCafeUtf8}, {L"directory", kDataUtf8}},
     true,
     0,
     kComplete,
     {},
     {kCafeUtf8, kDataUtf8}},
};

// The log's text of a name created from UTF-8 bytes.
std::wstring logged(const Product& product, const std::string& name, bool relative) {
    return relative ? widen(name) : product.wide(name);
}

// `text` with "{}" standing for the product directory as the Latin-1
// console shows it (its name is ASCII or, for the relative case, its UTF-8
// bytes read as Latin-1 and written back: the same bytes).
std::string withProduct(std::string text, const Product& product) {
    const std::size_t at = text.find("{}");
    if (at != std::string::npos) {
        text.replace(at, 2, product.dir().string());
    }
    return text;
}

TEST(Encodings, LoggedNameIsWhicheverFormExists) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SharedDir outside;
        const fs::path canary = outside.path() / kCafeLatin1;
        writeBytes(canary, "canary");
        Product product("uninstall-e2e", c.relative ? std::string("Suite-") + kCafeUtf8 : "");
        for (const std::string& name : c.create) {
            if (name.back() == '/') {
                product.addDir(name);
            } else {
                product.addFile(name);
            }
        }
        Log log;
        log.language = L"2";
        for (const auto& [keyword, name] : c.items) {
            log.items.push_back({keyword, logged(product, name, c.relative)});
        }
        product.writeLog(log);

        RunOptions options;
        options.env = {{"LC_ALL", kLatin1Locale}};
        options.args = {"--dry-run"};
        const Result dry = run(product.exe(), options);
        EXPECT_EQ(dry.status, c.status) << dry;
        if (c.status != 0) {
            EXPECT_NE(dry.out.find(withProduct(c.expected, product)), std::string::npos) << dry;
        }
        for (const std::string& name : c.create) {
            EXPECT_TRUE(pathExists(product.path(name))) << "the dry run removed " << name;
        }

        options.args = {"-batch"};
        const Result real = run(product.exe(), options);
        EXPECT_EQ(real.status, c.status) << real;
        EXPECT_EQ(real.out, withProduct(c.expected, product)) << real;
        for (const std::string& name : c.stays) {
            EXPECT_TRUE(pathExists(product.path(name))) << name;
        }
        for (const std::string& name : c.gone) {
            EXPECT_FALSE(pathExists(product.path(name))) << name;
        }
        EXPECT_EQ(readFile(canary), "canary");
    }
}

// The hook library named in the log is a file like the items: it is whichever
// of its two names exists, and where both do, neither is loaded.
TEST(Encodings, HookLibraryIsWhicheverNameExists) {
    const std::string utf8 = std::string("lib/hook-") + kCafeUtf8 + ".so";
    const std::string latin1 = std::string("lib/hook-") + kCafeLatin1 + ".so";
    const struct {
        const char* name;
        std::vector<std::string> libraries;
        int status;
        bool hookRuns;
    } cases[] = {
        {"only the UTF-8 name exists", {utf8}, 0, true},
        {"only the locale's name exists", {latin1}, 0, true},
        {"both names exist", {utf8, latin1}, 255, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Product product;
        SharedDir scratch;
        const fs::path ran = scratch.path() / "ran";
        product.addFile("a.txt");
        fs::create_directories(product.path("lib"));
        for (const std::string& library : c.libraries) {
            fs::copy_file(hooksDir() / "hook_run.so", product.path(library));
        }
        Log log;
        log.hookLibrary = widen(utf8);
        log.items = {{L"file", product.wide("a.txt")}};
        product.writeLog(log);
        RunOptions options;
        options.env = {{"LC_ALL", kLatin1Locale}, {"HOOK_COMMAND", "touch " + ran.string()}};
        options.args = {"-batch"};
        const Result r = run(product.exe(), options);
        EXPECT_EQ(r.status, c.status) << r;
        EXPECT_EQ(pathExists(ran), c.hookRuns) << r;
        EXPECT_EQ(pathExists(product.path("a.txt")), !c.hookRuns) << r;
        if (!c.hookRuns) {
            EXPECT_NE(r.out.find(std::string("lib/hook-") + kCafeLatin1 +
                                 ".so (ambiguous: the name exists both in UTF-8"),
                      std::string::npos)
                << r;
        }
    }
}

}  // namespace
}  // namespace uninstall::test
